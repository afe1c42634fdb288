#pragma once

// Registers the design centre and the template catalogue as the CRM home page's 模板设计 and
// 分享模板 centres. Safe to call more than once.
void RegisterCrmDesigner();

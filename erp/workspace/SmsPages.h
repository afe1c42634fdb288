#pragma once

// The ERP home page's group 短信服务: mass SMS, signature, automatic SMS and the SMS history.
void RegisterSmsPages();

#pragma once

// Registers what the CRM home page registers (RegisterCrmPages) and the record edit dialog with
// the views that open a record from a message or an alert. Safe to call more than once.
void RegisterCrmForms();

#pragma once

// The company's print templates ("打印样式") on the stand-in server, and the platform's default
// templates offered in the download catalogue under the category "打印样式".

namespace kvo::server {

class KvoServer;

void RegisterPrintStyleMethods(KvoServer& server);

// Lists the template files of the download folder in the catalogue under "打印样式" (the server
// program writes the platform's defaults there at its first start).
void EnsureDefaultPrintStyles(KvoServer& server);

} // namespace kvo::server

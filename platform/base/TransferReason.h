#pragma once

#include <QString>

// Why a transfer failed, in the user's words: the transfer library's result code (CURLcode) as a
// short Chinese reason for the messages of calls, downloads and the push channel. Its own English
// texts never reach a user.
QString TransferReason(int CurlCode);

/*
 * Maps a libcurl result code to a fixed Chinese sentence in one switch, keeping no state and
 * calling nothing in the library. Codes that mean the same to a reader share a sentence, so the
 * text alone does not always tell which code came in.
 */
#include "platform/base/TransferReason.h"

#include <curl/curl.h>

using namespace Qt::StringLiterals;

QString TransferReason(int CurlCode) {
    switch (CURLcode(CurlCode)) {
    // Success has a text too, so a non-empty result does not mean that the transfer failed.
    case CURLE_OK:
        return u"成功"_s;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return u"不支持这种网址协议"_s;
    case CURLE_FAILED_INIT:
        return u"无法初始化网络连接"_s;
    case CURLE_URL_MALFORMAT:
        return u"网址格式不正确"_s;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return u"找不到代理服务器的地址"_s;
    case CURLE_COULDNT_RESOLVE_HOST:
        return u"找不到服务器的地址"_s;
    case CURLE_COULDNT_CONNECT:
        return u"服务器没有接受连接"_s;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_BAD_CONTENT_ENCODING:
        return u"服务器的回答无法识别"_s;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return u"服务器拒绝访问"_s;
    case CURLE_PARTIAL_FILE:
        return u"服务器的回答不完整"_s;
    // libcurl gives this code only when asked to fail on HTTP statuses of 400 and above.
    case CURLE_HTTP_RETURNED_ERROR:
        return u"服务器返回错误"_s;
    case CURLE_WRITE_ERROR:
        return u"无法保存收到的数据"_s;
    case CURLE_READ_ERROR:
        return u"无法读取要发送的数据"_s;
    case CURLE_OUT_OF_MEMORY:
        return u"内存不足"_s;
    case CURLE_OPERATION_TIMEDOUT:
        return u"等待超时"_s;
    case CURLE_RANGE_ERROR:
    case CURLE_BAD_DOWNLOAD_RESUME:
        return u"服务器不支持续传"_s;
    // A callback that stops the transfer ends here, hence the wording of a cancellation, not of an
    // error.
    case CURLE_ABORTED_BY_CALLBACK:
        return u"已取消"_s;
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_NOT_BUILT_IN:
    case CURLE_UNKNOWN_OPTION:
        return u"网络组件的设置有误"_s;
    case CURLE_INTERFACE_FAILED:
        return u"无法使用本机的网络接口"_s;
    case CURLE_TOO_MANY_REDIRECTS:
        return u"网址转向的次数太多"_s;
    case CURLE_GOT_NOTHING:
        return u"服务器没有回答就断开了连接"_s;
    case CURLE_SEND_ERROR:
        return u"发送数据时连接中断"_s;
    case CURLE_RECV_ERROR:
        return u"接收数据时连接中断"_s;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return u"无法建立安全连接"_s;
    // This group is about the certificate the server presented; the next is about certificate
    // files on this machine that cannot be used.
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ISSUER_ERROR:
        return u"服务器的安全证书无效"_s;
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
        return u"无法读取安全证书"_s;
    case CURLE_FILESIZE_EXCEEDED:
        return u"文件太大"_s;
    case CURLE_SEND_FAIL_REWIND:
        return u"无法重新发送数据"_s;
    case CURLE_AGAIN:
        return u"网络暂时不可用，请稍后再试"_s;
    case CURLE_NO_CONNECTION_AVAILABLE:
        return u"没有可用的网络连接"_s;
    case CURLE_PROXY:
        return u"代理服务器出错"_s;
    default:
        // Codes without a case keep their number as the only clue, so 78 ends in "错误代码 78".
        return u"网络通讯出错（错误代码 %1）"_s.arg(CurlCode);
    }
}

// The SOAP client against real HTTP on 127.0.0.1: envelope shape, typed values, faults, broken
// answers, out parameters and the inactivity limits.

#include "platform/soap/SoapService.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pugixml.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

using namespace Qt::StringLiterals;

using namespace kvo::soap;

namespace {

const QString TestNs = u"urn:KvoTestIntf-ITest"_s;

// An HTTP server on a free loopback port, serving on its own thread.
class Loopback {
public:
    Loopback() {
        m_server.set_tcp_nodelay(true);
        // Binding happens before the thread starts, so the port is known and url() is valid as
        // soon as the constructor returns.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Returning earlier would let a short test reach stop() before the server loop runs; there
        // would be nothing to stop yet, and the join in the destructor could wait for ever.
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~Loopback() {
        // listen_after_bind() blocks its thread until the server is stopped, so the join has to
        // come second.
        m_server.stop();
        m_thread.join();
    }
    // The server is already listening when a test gets this reference, so handlers must be
    // registered before the first call is made.
    httplib::Server& http() { return m_server; }
    QString url(const char* path = "/soap/ITest") const {
        return u"http://127.0.0.1:%1%2"_s.arg(m_port).arg(QString::fromLatin1(path));
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// A small interface declared the way the services are.
class ITest : public SoapService {
public:
    explicit ITest(const QString& url) : SoapService(url, TestNs) {}
    // The macro takes the result type, the method name and (type, name) pairs. The names are used
    // as element names in the envelope, so renaming a parameter changes what is sent. Out
    // parameters are filled from the answer; Var parameters are sent and then overwritten.
    KVO_SOAP_METHOD(QDateTime, GetTime)
    KVO_SOAP_METHOD(QString, Echo, (QString, Text), (int, Count), (bool, Flag), (double, Ratio),
                    (Currency, Money), (QDateTime, When), (QByteArray, Data))
    KVO_SOAP_METHOD(void, Login, (QString, CompanyCode), (Out<QString>, LoginId), (Out<QDateTime>, LoginTime))
    KVO_SOAP_METHOD(Currency, GetMoney, (QString, LoginId))
    KVO_SOAP_METHOD(QByteArray, GetData, (QString, LoginId))
    KVO_SOAP_METHOD(void, Bump, (Var<int>, Counter))
};

// Answers every request by running fn over the parsed request.
void serveEcho(httplib::Server& http, std::function<void(const SoapRequest&, SoapValue&, SoapParams&)> fn) {
    // The pattern matches any path. fn is captured by value because the handler runs long after
    // serveEcho has returned.
    http.Post(".*", [fn](const httplib::Request& req, httplib::Response& res) {
        const SoapRequest r = parseRequest(req.body.data(), req.body.size());
        SoapValue result;
        SoapParams outs;
        fn(r, result, outs);
        // Namespace and method are taken from the request, so one handler can answer calls to
        // different methods.
        const QByteArray body = writeResponse(r.ns, r.method, &result, outs);
        res.set_content(body.toStdString(), "text/xml; charset=\"utf-8\"");
    });
}

void serveFixed(httplib::Server& http, int status, const std::string& body, const char* contentType) {
    // The capture copies body but only the pointer contentType, so the text it points to must
    // outlive the server; the tests pass string literals.
    http.Post(".*", [=](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, contentType);
    });
}

std::string faultBody(const char* text) {
    const QByteArray b = writeFault(u"SOAP-ENV:Server", QString::fromUtf8(text));
    return b.toStdString();
}

} // namespace

TEST(SoapClient, RequestEnvelopeHasNamespaceActionAndTypedUnqualifiedParameters) {
    Loopback lb;
    // Filled on the server's thread and read after Echo has returned, when the handler has
    // finished with them.
    std::string body, action, contentType;
    lb.http().Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
        body = req.body;
        action = req.get_header_value("SOAPAction");
        contentType = req.get_header_value("Content-Type");
        SoapValue ok = toSoap(u"ok"_s);
        res.set_content(writeResponse(TestNs, u"Echo", &ok, {}).toStdString(), "text/xml");
    });
    ITest svc(lb.url());
    const QDateTime when(QDate(2017, 5, 3), QTime(15, 20, 0, 125));
    // The arguments are picked for their written form: markup characters that need escaping, a raw
    // Currency of 12345 that counts ten-thousandths and so reads 1.2345, and the bytes 01 02,
    // which are AQI= in base64.
    EXPECT_EQ(
        svc.Echo(u"a<b&\"c\""_s, 7, true, 0.5, Currency::fromRaw(12345), when, QByteArray("\x01\x02", 2)),
        u"ok"_s);

    // The quotes are part of the header's value: SOAP 1.1 sends the action as a quoted string.
    EXPECT_EQ(action, "\"urn:KvoTestIntf-ITest#Echo\"");
    EXPECT_NE(contentType.find("text/xml"), std::string::npos);

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(body.data(), body.size()));
    pugi::xml_node env = doc.document_element();
    EXPECT_STREQ(env.name(), "SOAP-ENV:Envelope");
    EXPECT_STREQ(env.attribute("xmlns:SOAP-ENV").value(), EnvelopeNs);
    pugi::xml_node bodyEl = env.child("SOAP-ENV:Body");
    EXPECT_STREQ(bodyEl.attribute("SOAP-ENV:encodingStyle").value(), EncodingNs);
    pugi::xml_node method = bodyEl.first_child();
    // The prefix is read from the message, so the test does not depend on its spelling. A method
    // element NS1:Echo gives NS1, and xmlns:NS1 must then be declared on the body element with the
    // service's namespace.
    const std::string prefix = std::string(method.name()).substr(0, std::string(method.name()).find(':'));
    EXPECT_EQ(std::string(method.name()), prefix + ":Echo");
    EXPECT_STREQ(bodyEl.attribute(("xmlns:" + prefix).c_str()).value(), "urn:KvoTestIntf-ITest");

    struct Expect {
        const char* name;
        const char* type;
        const char* text;
    } expects[] = {
        {"Text", "xsd:string", "a<b&\"c\""}, {"Count", "xsd:int", "7"},
        {"Flag", "xsd:boolean", "true"},     {"Ratio", "xsd:double", "0.5"},
        {"Money", "xsd:double", "1.2345"},   {"Data", "xsd:base64Binary", "AQI="},
    };
    for (const Expect& e : expects) {
        pugi::xml_node p = method.child(e.name); // unqualified: the plain name matches
        ASSERT_TRUE(p) << e.name;
        EXPECT_STREQ(p.attribute("xsi:type").value(), e.type) << e.name;
        EXPECT_STREQ(p.text().get(), e.text) << e.name;
    }
    pugi::xml_node data = method.child("Data");
    // The attribute's own prefix NS2 has to be declared as well, which the next check looks for on
    // the body element.
    EXPECT_STREQ(data.attribute("NS2:VarArrayType").value(), "8209");
    EXPECT_STREQ(bodyEl.attribute("xmlns:NS2").value(), BorlandTypesNs);
    const QString whenText = QString::fromUtf8(method.child("When").text().get());
    // Only the start is compared, which leaves open what follows the milliseconds, such as a zone
    // offset. The parse afterwards checks that the whole text means the same moment.
    EXPECT_TRUE(whenText.startsWith(u"2017-05-03T15:20:00.125")) << whenText.toStdString();
    EXPECT_EQ(parseDateTime(whenText), when);
}

TEST(SoapClient, ValuesRoundTripExactly) {
    Loopback lb;
    serveEcho(lb.http(), [](const SoapRequest& r, SoapValue& result, SoapParams&) {
        // Echo the parameter named by the text itself.
        const QString which = r.find(u"text")->text; // the server matches names ignoring case
        // The value goes back with its own type and text while Echo returns a string, so the
        // caller sees how the parameter was written on the wire. Asking for Count with -42 gives
        // the text "-42".
        result = *r.find(which);
    });
    ITest svc(lb.url());
    const QDateTime when(QDate(2020, 2, 29), QTime(23, 59, 59, 999));
    const QByteArray bytes = QByteArray::fromHex("00ff10203040");
    auto echo = [&](const char* field) {
        return svc.Echo(QString::fromLatin1(field), -42, false, 1e-7, Currency::fromRaw(-9), when, bytes);
    };
    EXPECT_EQ(echo("Text"), u"Text"_s);
    EXPECT_EQ(echo("Count"), u"-42"_s);
    EXPECT_EQ(echo("Flag"), u"false"_s);
    EXPECT_EQ(echo("Ratio"), u"1e-07"_s);
    // Raw -9 is nine ten-thousandths below zero; sign and leading zeros must survive.
    EXPECT_EQ(echo("Money"), u"-0.0009"_s);

    // Texts with markup, line ends, tabs and Chinese come back unchanged; the characters XML
    // cannot carry (other controls, U+FFFF) are left out on the way.
    Loopback lb2;
    serveEcho(lb2.http(),
              [](const SoapRequest& r, SoapValue& result, SoapParams&) { result = *r.find(u"Text"); });
    ITest svc2(lb2.url());
    // An XML parser turns a bare carriage return, or one before a line feed, into a line feed
    // unless it was escaped, so the first text fails if the writer leaves them as they are. The
    // last is a null string; QString compares null and empty as equal, so the check accepts
    // either.
    for (const QString& s : {u"登录信息错误\r\n第二行\r第三行\n"_s, u" <x a='1'>&amp;]]> "_s, QString()}) {
        EXPECT_EQ(svc2.Echo(s, 0, false, 0, {}, when, bytes), s);
    }
    EXPECT_EQ(svc2.Echo(u"\t\x01\x1f tail\uFFFF"_s, 0, false, 0, {}, when, bytes), u"\t tail"_s);
}

TEST(SoapClient, TypedResultsAndOutParametersAreReadByName) {
    Loopback lb;
    const QDateTime stamp(QDate(2021, 1, 2), QTime(3, 4, 5, 6));
    serveEcho(lb.http(), [&](const SoapRequest& r, SoapValue& result, SoapParams& outs) {
        if (r.method == u"Login") {
            result = {}; // a procedure: still fine to carry an empty return
            // The two values are sent in the reverse of their declared order. A client that read
            // them by position would put the time into loginId.
            outs.push_back({u"LoginTime"_s, toSoap(stamp)});
            outs.push_back({u"LoginId"_s, toSoap(u"{id}"_s + r.find(u"CompanyCode")->text)});
        } else if (r.method == u"GetMoney") {
            result.type = XsdType::Double;
            result.text = u"0.1"_s; // exact from the text, not via binary double
        } else if (r.method == u"GetData") {
            result = toSoap(QByteArray());
        } else if (r.method == u"Bump") {
            result = {};
            // The counter arrives as 41, which shows that a Var parameter is sent, and returns as
            // 42, which shows that it is read back.
            outs.push_back({u"Counter"_s, toSoap(r.find(u"Counter")->text.toInt() + 1)});
        } else {
            result = toSoap(stamp);
        }
    });
    ITest svc(lb.url());
    QString loginId;
    QDateTime loginTime;
    svc.Login(u"8888"_s, loginId, loginTime);
    EXPECT_EQ(loginId, u"{id}8888"_s);
    EXPECT_EQ(loginTime, stamp);
    // The text 0.1 is 1000 ten-thousandths.
    EXPECT_EQ(svc.GetMoney(QString()).raw(), 1000);
    EXPECT_TRUE(svc.GetData(QString()).isNull()) << "xsi:nil reads as a null byte array";
    EXPECT_EQ(svc.GetTime(), stamp);
    int counter = 41;
    svc.Bump(counter);
    EXPECT_EQ(counter, 42);
}

TEST(SoapClient, MissingOutParameterOrResultIsAClearError) {
    Loopback lb;
    // The answer carries LoginId but neither LoginTime nor a return element, as the null result
    // pointer asks for none. The error must name the parameter that is absent.
    serveFixed(lb.http(), 200,
               writeResponse(TestNs, u"Login", nullptr, {{u"LoginId"_s, toSoap(u"x"_s)}}).toStdString(),
               "text/xml");
    ITest svc(lb.url());
    QString id;
    QDateTime t;
    try {
        svc.Login(u"c"_s, id, t);
        FAIL() << "no error";
    } catch (const ESoapError& e) {
        EXPECT_EQ(e.kind(), ESoapError::Kind::Protocol);
        EXPECT_TRUE(e.message().contains(u"LoginTime"));
    }
}

TEST(SoapClient, FaultRaisesServerTextWhateverTheStatus) {
    // A fault in the body counts for more than the HTTP status: even 200 must raise it, and 400
    // and 500 must not hide its text behind a plain HTTP error.
    for (int status : {200, 500, 400}) {
        Loopback lb;
        serveFixed(lb.http(), status, faultBody("登录信息错误，请重新登录"), "text/xml; charset=utf-8");
        ITest svc(lb.url());
        try {
            svc.GetTime();
            FAIL() << "no fault for status " << status;
        } catch (const ESoapFault& e) {
            EXPECT_EQ(e.message(), u"登录信息错误，请重新登录"_s) << status;
            EXPECT_EQ(e.faultCode(), u"SOAP-ENV:Server"_s);
            const EKvoError& base = e; // the error dialog sees the server's text
            EXPECT_EQ(base.message(), e.message());
        }
    }
}

TEST(SoapClient, FaultWithForeignPrefixesIsRecognised) {
    Loopback lb;
    // The envelope prefix is e instead of SOAP-ENV, so the fault can't be found by comparing a
    // fixed qualified name. The fault string is unescaped, the code keeps the sender's prefix, and
    // the detail stays available as markup.
    serveFixed(lb.http(), 500,
               "<e:Envelope xmlns:e='http://schemas.xmlsoap.org/soap/envelope/'><e:Body><e:Fault>"
               "<faultcode>e:Client</faultcode><faultstring>bad &amp; worse</faultstring>"
               "<detail><x>1</x></detail></e:Fault></e:Body></e:Envelope>",
               "text/xml");
    ITest svc(lb.url());
    try {
        svc.GetTime();
        FAIL();
    } catch (const ESoapFault& e) {
        EXPECT_EQ(e.message(), u"bad & worse"_s);
        EXPECT_EQ(e.faultCode(), u"e:Client"_s);
        EXPECT_TRUE(e.detailXml().contains(u"<x>1</x>"));
    }
}

TEST(SoapClient, BrokenOrForeignAnswersRaiseClearErrors) {
    // With status 200 the body decides: text that is no XML, XML that is no envelope, and an
    // envelope with an empty body are all Protocol errors. With 404 or 503 and no fault inside,
    // the status decides, even when the body is well-formed XML.
    struct Case {
        int status;
        std::string body;
        const char* contentType;
        ESoapError::Kind kind;
    } cases[] = {
        {200, "<html><body>Service Unavailable</body></html>", "text/html", ESoapError::Kind::Protocol},
        {200, "just text", "text/plain", ESoapError::Kind::Protocol},
        {200, "<a><b>", "text/xml", ESoapError::Kind::Protocol},
        {200, "<root/>", "text/xml", ESoapError::Kind::Protocol},
        {200, "", "text/xml", ESoapError::Kind::Protocol},
        {200,
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/'><SOAP-ENV:Body/>"
         "</SOAP-ENV:Envelope>",
         "text/xml", ESoapError::Kind::Protocol},
        {404, "<html>Not Found</html>", "text/html", ESoapError::Kind::Http},
        {503, "<root/>", "text/xml", ESoapError::Kind::Http},
    };
    for (const Case& c : cases) {
        Loopback lb;
        serveFixed(lb.http(), c.status, c.body, c.contentType);
        ITest svc(lb.url());
        try {
            svc.GetTime();
            ADD_FAILURE() << "no error for " << c.body;
        } catch (const ESoapFault&) {
            // None of the bodies holds a Fault element, so reporting one would mean that the
            // answer was misread.
            ADD_FAILURE() << "a fault for " << c.body;
        } catch (const ESoapError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.body << " " << e.what();
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
}

TEST(SoapClient, Base64WithLineBreaksDecodesAndBadBase64IsRefused) {
    // The bytes i * 7 wrap at 256, so the payload has zeros and values above 127. Its 300 bytes
    // become 400 base64 characters, which the loop below cuts into five lines of 76 and one of 20.
    QByteArray payload(300, '\0');
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7);
    QByteArray wrapped;
    const QByteArray plain = payload.toBase64();
    for (int i = 0; i < plain.size(); i += 76)
        wrapped += plain.mid(i, 76) + "\r\n";
    // Wraps the given text unescaped as the return value of GetData, without xsi:nil, so that it
    // arrives just as the test spells it.
    auto answer = [](const QByteArray& text) {
        return "<SOAP-ENV:Envelope xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/' "
               "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'><SOAP-ENV:Body><NS1:GetDataResponse "
               "xmlns:NS1='urn:KvoTestIntf-ITest' xmlns:NS2='http://www.borland.com/namespaces/Types'>"
               "<return xsi:type='xsd:base64Binary' NS2:VarArrayType='8209'>" +
               text.toStdString() + "</return></NS1:GetDataResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    };
    {
        Loopback lb;
        serveFixed(lb.http(), 200, answer("\n  " + wrapped + "  "), "text/xml");
        ITest svc(lb.url());
        EXPECT_EQ(svc.GetData(QString()), payload);
    }
    {
        Loopback lb;
        // The asterisk is outside the base64 alphabet. Skipping it as if it were a blank would
        // yield plausible but damaged data, so the call must fail.
        serveFixed(lb.http(), 200, answer("QUJD*RA=="), "text/xml");
        ITest svc(lb.url());
        EXPECT_THROW(svc.GetData(QString()), ESoapError);
    }
    {
        Loopback lb;
        serveFixed(lb.http(), 200, answer(""), "text/xml");
        ITest svc(lb.url());
        const QByteArray empty = svc.GetData(QString());
        // An empty element is an empty array and not a null one; null is kept for xsi:nil, as the
        // test of typed results shows.
        EXPECT_FALSE(empty.isNull());
        EXPECT_TRUE(empty.isEmpty());
    }
}

TEST(SoapClient, NothingListeningIsAConnectError) {
    int port = 0;
    {
        // A port that was free a moment ago and has nobody listening now.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zero-initialising leaves the port at 0, which asks the system to pick a free one.
        // getsockname then tells which it was.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        ::close(s);
    }
    const QString url = u"http://127.0.0.1:%1/soap/ITest"_s.arg(port);
    ITest svc(url);
    // These are the limits a new service starts with, in milliseconds: 10 seconds to connect, 180
    // to send and 300 to receive. They are read before the first call.
    EXPECT_EQ(svc.timeouts().connectMs, 10000);
    EXPECT_EQ(svc.timeouts().sendMs, 180000);
    EXPECT_EQ(svc.timeouts().receiveMs, 300000);
    try {
        svc.GetTime();
        FAIL();
    } catch (const ESoapError& e) {
        EXPECT_EQ(e.kind(), ESoapError::Kind::Connect) << e.what();
        // The reason in the user's words, not the transfer library's.
        EXPECT_EQ(e.message(), u"无法连接服务器：%1（服务器没有接受连接）"_s.arg(url));
    }
}

// A server that takes the connection and closes it without a word, and an address of a scheme
// the client does not speak: the reason is told in Chinese too.
TEST(SoapClient, EveryFailedTransferIsToldInTheUsersWords) {
    const int ls = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Listening begins before the thread starts, so a client that connects before accept() runs
    // waits in the queue and is not turned away.
    ASSERT_EQ(::listen(ls, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len);
    std::thread closer([ls] {
        const int c = ::accept(ls, nullptr, nullptr);
        if (c < 0) return;
        // The request is read before closing. Closing a socket with unread data may reset the
        // connection, and the client would then see another failure than an answer that never
        // came.
        char buffer[4096];
        (void)::recv(c, buffer, sizeof buffer, 0);
        ::close(c);
    });
    const QString silent = u"http://127.0.0.1:%1/soap/ITest"_s.arg(ntohs(a.sin_port));
    const struct {
        QString url;
        QString message;
    } cases[] = {
        {silent, u"与服务器通讯失败：%1（服务器没有回答就断开了连接）"_s.arg(silent)},
        {u"ftp://127.0.0.1/soap/ITest"_s,
         u"与服务器通讯失败：ftp://127.0.0.1/soap/ITest（不支持这种网址协议）"_s},
    };
    for (const auto& c : cases) {
        ITest svc(c.url);
        try {
            svc.GetTime();
            ADD_FAILURE() << c.url.toStdString() << ": no error";
        } catch (const ESoapError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // The thread ends after a single accept(), which the first case satisfies. The listening
    // socket is closed only when the thread no longer uses it.
    closer.join();
    ::close(ls);
}

namespace {

// Holds requests until released, so a time-out test never races the handler.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    // Goes from false to true once and is not reset, so a gate serves for one release.
    bool open = false;
    void wait() {
        std::unique_lock l(m);
        // The condition is tested before sleeping, so a release() that came first is not lost, and
        // again after each wake-up, so a spurious one does not open the gate.
        cv.wait(l, [&] { return open; });
    }
    void release() {
        {
            std::lock_guard l(m);
            // Set under the mutex so that a waiter can't test the flag, miss the change and then
            // fall asleep after the notification.
            open = true;
        }
        cv.notify_all();
    }
};

} // namespace

TEST(SoapClient, SilentServerEndsTheCallWithTheReceiveLimit) {
    // Declared before the server so that it is destroyed after it: the server's destructor joins
    // threads that may still be inside gate.wait().
    Gate gate;
    Loopback lb;
    lb.http().Post(".*", [&](const httplib::Request&, httplib::Response& res) {
        gate.wait();
        res.set_content(faultBody("late"), "text/xml");
    });
    ITest svc(lb.url());
    svc.timeouts().receiveMs = 200;
    try {
        svc.GetTime();
        // FAIL() would return from the test here and skip the release below; the handler would
        // stay in the gate and the server's destructor would wait for it.
        ADD_FAILURE() << "no time-out";
    } catch (const ESoapError& e) {
        EXPECT_EQ(e.kind(), ESoapError::Kind::ReceiveTimeout) << e.what();
    }
    gate.release();
}

TEST(SoapClient, ServerThatStopsReadingEndsTheCallWithTheSendLimit) {
    // A listener that accepts and never reads: the request body fills the socket buffers.
    const int ls = ::socket(AF_INET, SOCK_STREAM, 0);
    // Set on the listening socket before listen(), because accepted connections take their receive
    // buffer size from it. A small buffer makes the sender stall sooner.
    int small = 4096;
    ::setsockopt(ls, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(ls, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len);
    Gate gate;
    std::thread acceptor([&] {
        // The connection is held open and unread until the gate opens. Closing it earlier would
        // give the client a broken connection in place of a stalled one.
        const int c = ::accept(ls, nullptr, nullptr);
        gate.wait();
        if (c >= 0) ::close(c);
    });

    ITest svc(u"http://127.0.0.1:%1/soap/ITest"_s.arg(ntohs(a.sin_port)));
    svc.timeouts().sendMs = 200;
    // About 25 million characters, one byte each in UTF-8, far more than the socket buffers are
    // expected to take in, so sending has to stall.
    const QString big(24 * 1024 * 1024, u'x');
    try {
        svc.Echo(big, 0, false, 0, {}, QDateTime(), QByteArray());
        // Not FAIL(), which would leave the test with the acceptor thread still joinable;
        // destroying such a std::thread ends the program.
        ADD_FAILURE() << "no time-out";
    } catch (const ESoapError& e) {
        EXPECT_EQ(e.kind(), ESoapError::Kind::SendTimeout) << e.what();
    }
    // The order matters: the acceptor waits at the gate, so joining before the release would hang.
    gate.release();
    acceptor.join();
    ::close(ls);
}

TEST(SoapClient, ConnectionIsReusedAcrossCalls) {
    Loopback lb;
    std::set<std::string> peers;
    std::mutex m;
    lb.http().Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard l(m);
            // A client's port identifies its connection. Four calls over new connections would
            // normally show four ports, while one entry means that the first connection was kept.
            peers.insert(req.remote_addr + ":" + std::to_string(req.remote_port));
        }
        SoapValue v = toSoap(QDateTime::currentDateTime());
        res.set_content(writeResponse(TestNs, u"GetTime", &v, {}).toStdString(), "text/xml");
    });
    ITest svc(lb.url());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(svc.GetTime().isValid());
    EXPECT_EQ(peers.size(), 1u);
}

// The services of one server take turns on one warm connection, as a till's scan follows a
// call to another service; two calls at once, from two threads, each get a connection.
TEST(SoapClient, ServicesShareConnectionsAndCallsAtOnceGetTheirOwn) {
    Loopback lb;
    // Well above the number of calls made here, so the server does not end the connection itself
    // after its keep-alive quota and make the client open another.
    lb.http().set_keep_alive_max_count(100);
    std::mutex m;
    std::condition_variable cv;
    std::set<std::string> peers;
    int inFlight = 0;
    bool bothAtOnce = false;
    lb.http().Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
        const SoapRequest r = parseRequest(req.body.data(), req.body.size());
        std::unique_lock l(m);
        peers.insert(req.remote_addr + ":" + std::to_string(req.remote_port));
        if (r.method == u"Echo") {
            // Held until the other thread's call has arrived too.
            ++inFlight;
            cv.notify_all();
            // The wait lets go of the mutex, which is how the second handler gets in to raise the
            // count to 2. After ten seconds it gives up, so calls that fail to overlap cause a
            // delay and not a hang.
            bothAtOnce =
                cv.wait_for(l, std::chrono::seconds(10), [&] { return inFlight == 2; }) || bothAtOnce;
        }
        SoapValue v = r.method == u"Echo" ? r.params.at(0).value : toSoap(QDateTime::currentDateTime());
        res.set_content(writeResponse(r.ns, r.method, &v, {}).toStdString(), "text/xml");
    });
    // Same host and port, different paths: connections must be shared by server and not by service
    // address.
    ITest erp(lb.url("/soap/IErp")), sys(lb.url("/soap/ISystem"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(erp.GetTime().isValid());
        EXPECT_TRUE(sys.GetTime().isValid());
    }
    EXPECT_EQ(peers.size(), 1u);

    QString fromThread;
    // The two threads use different service objects, so neither object has two calls running at
    // once; only the connections behind them are shared.
    std::thread other(
        [&] { fromThread = sys.Echo(u"乙"_s, 0, false, 0, Currency(), QDateTime(), QByteArray()); });
    EXPECT_EQ(erp.Echo(u"甲"_s, 0, false, 0, Currency(), QDateTime(), QByteArray()), u"甲"_s);
    // fromThread is written by the other thread and may be read only after the join.
    other.join();
    EXPECT_EQ(fromThread, u"乙"_s);
    EXPECT_TRUE(bothAtOnce);
    // The overlapping calls needed one connection more than the six calls in a row before them.
    EXPECT_EQ(peers.size(), 2u);

    // Afterwards calls in a row take turns on a connection again.
    const size_t before = peers.size();
    // Either of the two open connections may be used now; what counts is that no third one
    // appears.
    EXPECT_TRUE(sys.GetTime().isValid());
    EXPECT_TRUE(erp.GetTime().isValid());
    EXPECT_EQ(peers.size(), before);
}

// The packets' base64 against the standard's (Qt's) both ways, at every length around a group
// of four and with blanks and line breaks anywhere; what is not base64 is refused.
TEST(SoapValue, Base64IsTheStandardsBothWays) {
    // Sizes from 0 to 69 meet the three possible endings many times over: no padding, one equals
    // sign and two.
    for (int size = 0; size < 70; ++size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * 151 + size);
        const QByteArray text = encodeBase64(bytes);
        EXPECT_EQ(text, bytes.toBase64()) << size;
        QByteArray back;
        ASSERT_TRUE(decodeBase64(text.constData(), size_t(text.size()), back)) << size;
        EXPECT_EQ(back, bytes) << size;
        // A blank or a line break after any character.
        for (qsizetype at = 0; at <= text.size(); at += 3) {
            // Steps of three through groups of four reach every place in a group: positions 0, 3,
            // 6 and 9 are places 0, 3, 2 and 1. Odd positions get a blank, even ones a line break.
            const QByteArray spaced = QByteArray(text).insert(at, at % 2 ? " " : "\r\n");
            ASSERT_TRUE(decodeBase64(spaced.constData(), size_t(spaced.size()), back)) << size << ' ' << at;
            EXPECT_EQ(back, bytes) << size << ' ' << at;
        }
    }
    QByteArray out;
    // In turn: a foreign character, data after padding, too much padding, a lone last character
    // whose six bits make no byte, and a control character, which does not count as a blank
    // although the space before it does.
    for (const char* bad : {"QUJD*RA==", "QUJDRA=A", "QUJDRA===", "QUJDR", "QU JD\x01RA=="})
        EXPECT_FALSE(decodeBase64(bad, std::strlen(bad), out)) << bad;
}

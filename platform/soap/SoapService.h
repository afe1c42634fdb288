#pragma once

// Base of the typed service interfaces. A method is declared in one line:
//
//   KVO_SOAP_METHOD(bool, IsSa, (QString, LoginId))
//   KVO_SOAP_METHOD(void, Login, (QString, CompanyCode), ..., (Out<QString>, LoginId))
//
// Each parameter is (type, name); the name is the element name on the wire. Out<T> is an out
// parameter (T&, read from the answer), Var<T> a var parameter (sent, then read back). The
// return type is read from the answer's "return" element; void reads nothing. An interface with
// a service identity (static member Info) also lists each method in declaredMethods().

#include "platform/soap/DeclaredMethods.h"
#include "platform/soap/SoapClient.h"
#include "platform/soap/SoapErrors.h"

#include <type_traits>

using namespace Qt::StringLiterals;

namespace kvo::soap {

template <class T> struct Out {};
template <class T> struct Var {};

template <class T> struct DirectionOf<Out<T>> {
    static constexpr ParamDirection value = ParamDirection::Out;
};
template <class T> struct DirectionOf<Var<T>> {
    static constexpr ParamDirection value = ParamDirection::Var;
};

template <class T> struct ParamOf { using type = const T&; };
template <class T> struct ParamOf<Out<T>> { using type = T&; };
template <class T> struct ParamOf<Var<T>> { using type = T&; };

template <class T> struct InArg {
    QStringView name;
    const T& value;
};
template <class T> struct OutArg {
    QStringView name;
    T& value;
    bool send;
};

template <class Decl> struct Bind {
    template <class T> static InArg<T> make(QStringView name, const T& v) { return {name, v}; }
};
template <class T> struct Bind<Out<T>> {
    static OutArg<T> make(QStringView name, T& v) { return {name, v, false}; }
};
template <class T> struct Bind<Var<T>> {
    static OutArg<T> make(QStringView name, T& v) { return {name, v, true}; }
};

// While it lives, the calls of this thread to methods that carry a read version
// (KVO_SOAP_READ_VERSION) send Version: the version of the stored data its user read
// (platform/data/ReadVersion.h). The server refuses the write when what it stores changed since.
class ReadVersionScope {
public:
    explicit ReadVersionScope(QString Version);
    ~ReadVersionScope();
    ReadVersionScope(const ReadVersionScope&) = delete;
    ReadVersionScope& operator=(const ReadVersionScope&) = delete;
    // The version the calls of this thread carry now (null: none).
    static const QString* current();

private:
    QString m_version;
    const QString* m_outer;
};

class SoapService {
public:
    // So that derived interfaces write Out<QString> in their declarations.
    template <class T> using Out = ::kvo::soap::Out<T>;
    template <class T> using Var = ::kvo::soap::Var<T>;
    // No service identity: the methods of a derived interface that names none are not listed.
    static constexpr std::nullptr_t Info = nullptr;

    SoapService(QString url, QString ns) : m_client(std::move(url), std::move(ns)) {}
    virtual ~SoapService() = default;

    SoapClient& client() { return m_client; }
    SoapTimeouts& timeouts() { return m_client.timeouts(); }

protected:
    template <class R, class... A> R Invoke(QStringView method, A&&... args) {
        SoapParams in;
        in.reserve(sizeof...(A));
        (addIn(in, args), ...);
        if (const QString* version = ReadVersionScope::current(); version && carriesReadVersion(method))
            in.push_back({u"ReadVersion"_s, toSoap(*version)});
        const SoapResponse r = m_client.call(method, in);
        (readOut(r, args), ...);
        if constexpr (!std::is_void_v<R>) {
            const SoapValue* v = r.result();
            if (!v)
                throw ESoapError(ESoapError::Kind::Protocol,
                                 u"服务器的回答缺少返回值："_s + method.toString());
            return fromSoap<R>(*v, method);
        }
    }

private:
    template <class T> static void addIn(SoapParams& in, const InArg<T>& a) {
        in.push_back({a.name.toString(), toSoap(a.value)});
    }
    template <class T> static void addIn(SoapParams& in, const OutArg<T>& a) {
        if (a.send) in.push_back({a.name.toString(), toSoap(a.value)});
    }
    template <class T> static void readOut(const SoapResponse&, const InArg<T>&) {}
    template <class T> static void readOut(const SoapResponse& r, const OutArg<T>& a) {
        const SoapValue* v = r.find(a.name);
        if (!v)
            throw ESoapError(ESoapError::Kind::Protocol, u"服务器的回答缺少输出参数："_s + a.name.toString());
        a.value = fromSoap<T>(*v, a.name);
    }

    SoapClient m_client;
};

} // namespace kvo::soap

// ---- one-line method declarations -----------------------------------------------------------

#define KVO_SOAP_PARENS ()
#define KVO_SOAP_EXPAND(...)                                                                                 \
    KVO_SOAP_EXPAND3(KVO_SOAP_EXPAND3(KVO_SOAP_EXPAND3(KVO_SOAP_EXPAND3(__VA_ARGS__))))
#define KVO_SOAP_EXPAND3(...)                                                                                \
    KVO_SOAP_EXPAND2(KVO_SOAP_EXPAND2(KVO_SOAP_EXPAND2(KVO_SOAP_EXPAND2(__VA_ARGS__))))
#define KVO_SOAP_EXPAND2(...)                                                                                \
    KVO_SOAP_EXPAND1(KVO_SOAP_EXPAND1(KVO_SOAP_EXPAND1(KVO_SOAP_EXPAND1(__VA_ARGS__))))
#define KVO_SOAP_EXPAND1(...) __VA_ARGS__
#define KVO_SOAP_FOR_EACH(m, ...) __VA_OPT__(KVO_SOAP_EXPAND(KVO_SOAP_FOR_EACH_HELPER(m, __VA_ARGS__)))
#define KVO_SOAP_FOR_EACH_HELPER(m, a1, ...)                                                                 \
    m a1 __VA_OPT__(, KVO_SOAP_FOR_EACH_AGAIN KVO_SOAP_PARENS(m, __VA_ARGS__))
#define KVO_SOAP_FOR_EACH_AGAIN() KVO_SOAP_FOR_EACH_HELPER

#define KVO_SOAP_DECLARE_PARAM(T, N) typename ::kvo::soap::ParamOf<T>::type N
#define KVO_SOAP_BIND_ARG(T, N) ::kvo::soap::Bind<T>::make(u"" #N, N)

#define KVO_SOAP_LIST_PARAM(T, N)                                                                            \
    ::kvo::soap::DeclaredParam {                                                                             \
        u"" #N, ::kvo::soap::DirectionOf<T>::value                                                           \
    }

#define KVO_SOAP_METHOD(R, Name, ...)                                                                        \
    R Name(KVO_SOAP_FOR_EACH(KVO_SOAP_DECLARE_PARAM, __VA_ARGS__)) {                                         \
        return this->template Invoke<R>(u"" #Name __VA_OPT__(, )                                             \
                                            KVO_SOAP_FOR_EACH(KVO_SOAP_BIND_ARG, __VA_ARGS__));              \
    }                                                                                                        \
    static inline const bool kvoSoapDeclared##Name = ::kvo::soap::declareMethod(                             \
        Info, u"" #Name, {KVO_SOAP_FOR_EACH(KVO_SOAP_LIST_PARAM, __VA_ARGS__)}, !std::is_void_v<R>);

// After a method's declaration: its calls carry the version of what the user read.
#define KVO_SOAP_READ_VERSION(Name)                                                                          \
    static inline const bool kvoSoapReadVersion##Name = ::kvo::soap::declareReadVersion(Info, u"" #Name);

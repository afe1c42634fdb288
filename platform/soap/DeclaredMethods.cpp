/*
 * Keeps one list of the declared service methods, filled by the declare functions and read through
 * declaredMethods. A read version can be added only to a method already in the list, which then
 * gains one more sent parameter and is remembered by name.
 */
#include "platform/soap/DeclaredMethods.h"

#include <QSet>
#include <QStringList>

namespace kvo::soap {

namespace {

std::vector<DeclaredMethod>& registry() {
    // Made on first use, so declarations running during static initialisation find it ready
    // whatever the order of the source files.
    static std::vector<DeclaredMethod> methods;
    return methods;
}

QStringList namesOf(const std::vector<DeclaredParam>& params, ParamDirection skip) {
    QStringList names;
    // Var parameters are never the skipped direction, so they appear in both lists.
    for (const DeclaredParam& p : params)
        if (p.direction != skip) names << QString::fromUtf16(p.name);
    return names;
}

QSet<QString>& versioned() {
    static QSet<QString> names;
    return names;
}

} // namespace

QStringList DeclaredMethod::sent() const {
    return namesOf(params, ParamDirection::Out);
}

QStringList DeclaredMethod::received() const {
    return namesOf(params, ParamDirection::In);
}

const std::vector<DeclaredMethod>& declaredMethods() {
    return registry();
}

bool declareMethod(const ServiceInfo& service, const char16_t* method,
                   std::initializer_list<DeclaredParam> params, bool hasResult) {
    registry().push_back({service.name(), QString::fromUtf16(method), params, hasResult});
    return true;
}

bool declareReadVersion(const ServiceInfo& service, const char16_t* method) {
    const QString name = QString::fromUtf16(method);
    for (DeclaredMethod& m : registry())
        if (m.interfaceName == service.name() && m.method == name) {
            m.params.push_back({u"ReadVersion", ParamDirection::In});
            // Stored in lower case without the interface, matching the lookup in
            // carriesReadVersion.
            versioned().insert(name.toLower());
            return true;
        }
    return false;
}

bool carriesReadVersion(QStringView method) {
    return versioned().contains(method.toString().toLower());
}

} // namespace kvo::soap

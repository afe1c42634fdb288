#pragma once

// Finding the extent of a function call in a formula's tokens: the name, then "(", then the ")"
// that closes the first level.

#include "platform/script/ScriptValue.h"

#include <QString>
#include <QStringView>

#include <cstddef>

namespace kvo::script {

// The index of the ")" closing the call whose name stands at index `name` of `count` tokens;
// isText(k, t) tells whether token k is the text t. Raises the formula's messages, with the
// function named as users write it, when the "(" or the closing ")" is missing.
template <class IsText> size_t CallClose(size_t count, size_t name, const QString& function, IsText isText) {
    if (name + 1 >= count || !isText(name + 1, u"("))
        throw EFormulaError(function + u"函数后面必须有左括号"_s);
    int level = 0;
    for (size_t j = name + 1; j < count; ++j) {
        if (isText(j, u"("))
            ++level;
        else if (isText(j, u")") && --level == 0)
            return j;
    }
    throw EFormulaError(function + u"函数欠缺配对的右括号"_s);
}

} // namespace kvo::script

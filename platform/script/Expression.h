#pragma once

// One expression of the formula language, parsed once into a flat program for a small stack
// machine and evaluated as often as needed. The language: numbers, "texts", #dates#, the
// operators ^ - * / \ Mod + - & = <> < > <= >= Not And Or Xor Eqv Imp, parentheses, the
// constants True and False and the functions Date, Now and DatePart. Nothing else: an unknown
// name or call is an error of the expression when it is reached, never a call into anything.
//
// The text to parse may be interrupted by operands that the host supplies (a record's column,
// a computed call): such an operand stands where the original formula had a piece of text, so
// the parser treats a number-like operand glued to a word (blanks are not kept) as the broken
// text it would have made.

#include "platform/script/ScriptValue.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace kvo::script {

// What an operand looked like as text: a number, a quoted text or a #date#.
enum class OperandShape : uint8_t { Number, Quoted, Date };
// How a column's value enters an expression: as a number (empty: 0), a date (empty:
// 1900-12-31) or a text.
enum class ValueClass : uint8_t { Number, Date, Text };

struct ExprPart {
    QString text;     // a run of expression text, when operand < 0
    int operand = -1; // else: the host's operand number (or column slot when column is set)
    bool column = false;
    OperandShape shape = OperandShape::Number;
    ValueClass valueClass = ValueClass::Number; // columns only
};

// What an expression asks of its surroundings while it runs: the record's columns and the clock.
class ExprHost {
public:
    virtual ~ExprHost() = default;
    // The current record's value of a column; Empty when it has none.
    virtual void column(int slot, Value& out) = 0;
    // The user's clock: today and now, as days since 1899-12-30 (default: this computer's).
    virtual double today();
    virtual double now();
};

// The operands that are neither columns nor constants (computed calls).
class OperandHost {
public:
    virtual ~OperandHost() = default;
    // Raise to stop the evaluation.
    virtual void operand(int index, Value& out) = 0;
};

class Expression {
public:
    Expression();
    ~Expression();
    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;

    // Never raises: a text that does not parse gives an expression whose evaluation raises
    // the syntax error.
    static Expression compile(const std::vector<ExprPart>& parts);
    static Expression compile(QStringView text);

    bool valid() const;
    // Raises EScriptError for whatever the language refuses; errors of the hosts pass through.
    // An expression with operands needs their host.
    void evaluate(ExprHost& host, Value& out, OperandHost* operands = nullptr) const;
    // A lone operand of the host (the whole expression is one column, say).
    int loneOperand() const;

    struct Program;

private:
    // Every kind of value, operands and calls: what the numeric form does not cover.
    void evaluateGeneral(ExprHost& host, Value& out, OperandHost* operands) const;

    std::unique_ptr<Program> m_program;
};

// A host without columns, for plain expressions (tests, tools).
class ClockHost : public ExprHost {
public:
    void column(int, Value&) override { throw EScriptError(ScriptErrorCode::Syntax); }
};

// Comparison of two values by the language's rules: -1, 0 or 1.
int CompareValues(const Value& a, const Value& b);

} // namespace kvo::script

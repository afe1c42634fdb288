#pragma once

#include <QString>

class QObject;

// Pages and frames created at run time are named after their class followed by the tick count
// (milliseconds since the system started). Two names asked for in the same millisecond still
// differ: the count then moves on by one.
QString UniqueComponentName(const QString& ClassName);

// Names Object after its class (its meta-object's class name) and returns the name.
QString AssignUniqueComponentName(QObject* Object);

#pragma once
// Helpers the dataset's units share; not for use outside core/Query*.cpp and
// core/PreparedQuery.cpp.
#include "core/Query.h"

#include <QByteArrayView>
#include <utility>
#include <vector>

namespace QueryDetail {

TFieldType mapType(const TDedicatedSession::RawResult::Column& c);
bool isBinaryType(TFieldType t);
bool isTextType(TFieldType t);
// A number as the server or a parameter writes it (decimal point).
bool parseDouble(QByteArrayView raw, double& out);
// Where the statement's placeholders stand (start, length), outside quotes
// and comments, in text order: the places the values go.
std::vector<std::pair<qsizetype, qsizetype>> placeholderSpans(const QString& sql);

} // namespace QueryDetail

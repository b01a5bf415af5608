#pragma once
// A sent message read back by Python's standard mail parser
// (policy=email.policy.default), the way mail clients built on it read it:
// tests/support/read_mail.py run with python3.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

struct TMailReadBack
{
    bool ran = false;    // python3 ran and answered
    QStringList defects; // every defect the parser noted; empty for a sound message
    QString subject, from;
    QJsonArray parts; // content_type, transfer_encoding, filename, type_name, size, text, raw_body
    int longestHeaderLine = 0;
};

TMailReadBack ReadMailBack(const QByteArray& raw);

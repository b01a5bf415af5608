#pragma once

#include <QString>

// The public schemas and sample documents the tests check against live in
// the repository: a plain clone has everything its tests read.
inline QString PublicSchemaDir()
{
    return QStringLiteral(ORLIX_SOURCE_DIR "/third_party/schemas");
}

inline QString PublicSampleDir()
{
    return QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/samples");
}

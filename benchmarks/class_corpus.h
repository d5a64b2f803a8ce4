#pragma once

#include "tests/support/zip_writer.h"

#include <QList>
#include <QString>

namespace plix::bench {

/// About 3 MB of CLDC class files of mixed sizes, the same at every run. They are compiled from
/// made-up sources, in the given empty directory.
QList<test::ZipEntry> compileClassCorpus(const QString& directory);

} // namespace plix::bench

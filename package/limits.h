#pragma once

#include <QtGlobal>

// How much of a suite is ever taken into memory at once. A suite says how large its entries are,
// and DEFLATE can make a gigabyte of a megabyte, so these bound what a small download can cost.
// Real suites stay far below each of them; docs/files-and-codes.md gives them too.
namespace plix {

/// An icon larger than this is taken for one that the JAR lacks: it is neither read nor written.
inline constexpr qint64 kMaxIconBytes = 1 << 20;

/// All the icon files of one suite together. An icon that would take them beyond this is taken for
/// one that the JAR lacks, however many MIDlets name it.
inline constexpr qint64 kMaxIconBytesPerSuite = 4 * kMaxIconBytes;

/// A class file larger than this makes the JAR invalid (907).
inline constexpr qint64 kMaxClassBytes = 1 << 20;

/// Any other entry that is read whole into memory, such as a member of a hand-over package. Larger
/// ones count as unreadable.
inline constexpr qint64 kMaxEntryBytes = 32 << 20;

/// A descriptor or manifest file larger than this is invalid (906 or 907) and is not parsed.
inline constexpr qint64 kMaxDescriptorBytes = 256 << 10;

/// A descriptor with more MIDlet-Push-<n> entries than this is invalid (906). Each entry costs an
/// exchange with the Java runtime while the install holds the other programs off.
inline constexpr int kMaxPushEntries = 16;

} // namespace plix

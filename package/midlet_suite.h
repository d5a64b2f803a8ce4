#pragma once

#include "package/export.h"
#include "package/suite_properties.h"

#include <QString>

#include <memory>

/// A suite offered for installation: a JAR, perhaps a descriptor, and the attributes of both.
class PLIX_EXPORT J2ME_PLIX_MidletSuite {
public:
    J2ME_PLIX_MidletSuite() = default;

    /// Parses the descriptor and the JAR's manifest, each as far as it is well-formed. The paths
    /// are decoded text; an empty one means that there is no such file.
    J2ME_PLIX_MidletSuite(const QString& jarPath, const QString& jadPath);

    /// The descriptor's attributes, owned by the suite. Null without a descriptor path.
    [[nodiscard]] J2ME_PLIX_SuiteProperties* getJadProps() const { return m_jadProps.get(); }

    /// The manifest's attributes, owned by the suite. Null when the JAR cannot be opened; empty
    /// when its manifest is missing or too large.
    [[nodiscard]] J2ME_PLIX_SuiteProperties* getJarProps() const { return m_jarProps.get(); }

    /// Applies the MIDP 2.0 consistency rules and checks the format of every class. Returns 0, or
    ///  - 904: the JAR's length is not MIDlet-Jar-Size;
    ///  - 905: descriptor and manifest differ in name, version or vendor;
    ///  - 906: the descriptor lacks a required attribute;
    ///  - 907: the manifest is unusable or lacks a required attribute;
    ///  - the failure of J2ME_PLIX_JarReader::verifyJar().
    [[nodiscard]] int validateSuite() const;

private:
    std::unique_ptr<J2ME_PLIX_SuiteProperties> m_jadProps;
    QString m_jarPath;
    std::unique_ptr<J2ME_PLIX_SuiteProperties> m_jarProps;
};

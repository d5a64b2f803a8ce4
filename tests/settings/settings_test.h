#pragma once

#include "tests/support/certificates.h"
#include "tests/support/phone_test.h"
#include "tests/support/suite_builder.h"
#include "tests/support/suite_install.h"

#include <gmock/gmock.h>

namespace plix::test {

/// A phone on which suites are installed silently, to have something to show.
class SettingsTest : public PhoneTest {
protected:
    SuiteFiles write(const SuiteBuilder& suite = {}) { return suite.writeTo(scratch("offer")); }
};

} // namespace plix::test

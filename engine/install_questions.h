#pragma once

#include "engine/questions.h"
#include "package/midlet_suite.h"

#include <QString>

/// What the user is asked and told in the course of an install.
namespace plix {

/// Asks in a confirmation box, which keeps its own soft keys unless the question names some.
[[nodiscard]] bool confirm(const Question& question);

Question unsignedSuiteWarning(const J2ME_PLIX_MidletSuite& suite);
Question keepDataQuestion();
Question pushChargesQuestion();
Question pushAutoStartQuestion();

/// Shows the organization and country in a signer's name (byte text).
void showSigner(const J2ME_PLIX_MidletSuite& suite, const QString& signerName);

/// Whether the user really means to cancel. An update is worded a little differently while its
/// files are being placed.
enum class Cancelling { Install, Update, UpdatePlacement };
Question cancelQuestion(const J2ME_PLIX_MidletSuite& suite, Cancelling what);

} // namespace plix

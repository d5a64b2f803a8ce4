#pragma once

/// The `int` results shared by the whole install path. Callers and download servers know these
/// numbers, so they never change.
namespace plix::Status {

// Local results.
inline constexpr int Ok = 0;
inline constexpr int Failed = -1;            ///< a required value or tool result is missing
inline constexpr int IoError = -2;           ///< a file cannot be opened, read or written
inline constexpr int NoIdLeft = -3;          ///< the device's identifier range is used up
inline constexpr int NotFound = -4;          ///< no such suite, or not a file of the expected kind
inline constexpr int SuiteRunning = -5;      ///< the Java runtime is running the suite
inline constexpr int AlreadyPreloaded = -11; ///< the device already has the factory suite

// Over-the-air install status, MIDP 2.0.
inline constexpr int Success = 900;
inline constexpr int InsufficientMemory = 901;
inline constexpr int UserCancelled = 902;
inline constexpr int LossOfService = 903;
inline constexpr int JarSizeMismatch = 904;
inline constexpr int AttributeMismatch = 905;
inline constexpr int InvalidDescriptor = 906;
inline constexpr int InvalidJar = 907;
inline constexpr int IncompatibleProfile = 908;
inline constexpr int AuthenticationFailure = 909;
inline constexpr int AuthorizationFailure = 910;
inline constexpr int PushRegistrationFailure = 911;
inline constexpr int DeletionNotification = 912;
inline constexpr int UnsupportedPackage = 913;

// The installer's own.
inline constexpr int CorruptInstaller = 951;
inline constexpr int AlreadyInstalled = 956;
inline constexpr int Moved = 958;
inline constexpr int NotMoved = 960;
inline constexpr int InvalidFile = 961;
inline constexpr int NoNewerVersion = 962;
inline constexpr int GeneralFailure = 999;
inline constexpr int InvalidDownload = 1601;
inline constexpr int InvalidDownloadLocation = 1602;
inline constexpr int InvalidLocalDescriptor = 1603;
inline constexpr int MissingLocalDescriptor = 1604;

/// Whether MIDP 2.0 defines the code, so that it may be reported to a download server.
constexpr bool isOtaStatus(int code)
{
    return code >= Success && code <= UnsupportedPackage;
}

} // namespace plix::Status

namespace plix {

/// The status of a file operation that answers with a `bool`.
constexpr int ioStatus(bool succeeded)
{
    return succeeded ? Status::Ok : Status::IoError;
}

} // namespace plix

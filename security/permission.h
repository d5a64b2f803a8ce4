#pragma once

#include "package/export.h"

#include <array>
#include <concepts>

class J2ME_SEC_String;

/// The permission levels of one protection domain or one suite, and the vocabulary that all
/// permission arrays share: a per-permission array has the order of `names`, a per-group array
/// that of `functionGroups`.
class PLIX_EXPORT J2ME_SEC_Permission {
public:
    /// Each level but NEVER is one bit, so that levels combine into a mask of allowed levels.
    enum Level : unsigned char {
        NEVER = 0x00,
        ALLOW = 0x01,
        BLANKET_GRANTED = 0x02,
        BLANKET = 0x04,
        SESSION = 0x08,
        ONE_SHOT = 0x10,
        DENY_SESSION = 0x20,
        DENY = 0x40,
        USER_DENIED = 0x80,
    };

    /// Levels travel as plain `char`, which is signed on some targets. With this,
    /// `level == USER_DENIED` means the same on all of them.
    template <std::same_as<char> Char>
    friend constexpr bool operator==(Char stored, Level level)
    {
        return stored == static_cast<char>(level);
    }

    static constexpr int numPermission = 50;
    static constexpr int numPermGroup = 12;

    static const char* const names[numPermission];

    /// The places in `names` of the permissions that push registration depends on.
    static constexpr int kDatagramReceiver = 8;
    static constexpr int kPushRegistry = 10;
    static constexpr int kSmsConnector = 11;

    /// The function groups: lists of indices into `names`, each closed by 0. The first member
    /// stands for the whole group. Permissions 0 and 1 belong to none.
    static const int phoneCall[], netAccess[], messaging[], autoInvoke[], localConn[], mmRecord[],
        readData[], writeData[], location[], smartCard[], authentication[], usat[];
    /// The groups in the order above, then a null pointer.
    static const int* const functionGroups[numPermGroup + 1];

    /// The tokens of a policy line such as `blanket(session): name, name`.
    static constexpr char colon[] = ": ";
    static constexpr char comma[] = ", ";
    static constexpr char leftbrace[] = "(";
    static constexpr char rightbrace[] = ")";
    static constexpr char allow[] = "allow";
    static constexpr char blanket[] = "blanket";
    static constexpr char session[] = "session";
    static constexpr char oneshot[] = "oneshot";

    /// How a suite asks for one permission.
    enum Request : char { NotRequested = 0, Required = 1, Optional = 2 };

    /// What a text holds: policy lines, or the Base64 of `granted` followed by `defaults`.
    enum TextMode { PolicyLines = 0, StoredRecord = 2 };

    /// The values of `status`.
    enum Result { Ok = 0, NotGranted = 1, Failed = -1 };

    /// Every level NEVER.
    J2ME_SEC_Permission() = default;
    /// The default levels of a domain type; Failed when there is no such type.
    explicit J2ME_SEC_Permission(int domainType);
    /// Reads the whole text. Policy lines count up to the first malformed one. An unknown mode or
    /// a damaged stored record is Failed, with every level NEVER.
    J2ME_SEC_Permission(J2ME_SEC_String& text, int mode);
    /// What a domain gives a suite that makes the 50 requests: the domain's levels where it asks,
    /// NEVER elsewhere. NotGranted when the domain withholds a required permission.
    J2ME_SEC_Permission(const J2ME_SEC_Permission& domainPerm, const char* requested);

    /// A copy takes the levels, not the status.
    J2ME_SEC_Permission(const J2ME_SEC_Permission& other);
    J2ME_SEC_Permission& operator=(const J2ME_SEC_Permission& other);

    /// Copies the 50 levels of `granted`.
    int getPerm(char* out) const;
    /// Copies the 50 levels of `current`.
    int getDefault(char* out) const;

    /// Writes the three arrays, disguised and followed by a check byte, for the owner's eyes only.
    /// The object keeps its plain levels.
    int save(const char* path) const;

    using Levels = std::array<char, numPermission>;

    int status = Ok;
    Levels granted{};
    Levels defaults{};
    Levels current{}; ///< starts as a copy of `defaults`

private:
    int initiate();
    int parse(J2ME_SEC_String& text);
    int decode(const J2ME_SEC_String& text);
    int doDisguise(int mode);
    void doChecksum();

    char m_checkByte = 0;
};

/// One level for each permission.
using PermissionArray = char[J2ME_SEC_Permission::numPermission];

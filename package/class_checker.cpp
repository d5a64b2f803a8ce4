/*
 * Checks a class file in one pass from front to back and turns the first error into a result code
 * and a message. VerifyFormat() builds a ClassChecker, whose construction reads the header and the
 * constant pool, and then calls check() for the rest. The parts share one Input, so each of them
 * must consume exactly its own bytes or the next one starts in the wrong place. Errors travel as
 * exceptions and are caught in VerifyFormat().
 */
#include "package/class_checker.h"

#include "package/class_code.h"
#include "package/class_input.h"
#include "package/class_pool.h"
#include "package/class_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

using namespace plix;
using namespace plix::classfile;

namespace {

constexpr uint32_t kMagic = 0xCAFEBABE;
constexpr unsigned kOldestMajor = 45;
constexpr unsigned kNewestMajor = 48;
constexpr unsigned kLastNarrowMinor = 2;
constexpr unsigned kMaxArgumentWords = 255;
constexpr size_t kMaxQuotedClassName = 255;

// Super and Synchronized share the bit 0x0020, so a flag word has a meaning only together with the
// kind of thing it belongs to.
enum Modifier : unsigned {
    Public = 0x0001,
    Private = 0x0002,
    Protected = 0x0004,
    Static = 0x0008,
    Final = 0x0010,
    Super = 0x0020,
    Synchronized = 0x0020,
    Volatile = 0x0040,
    Transient = 0x0080,
    Native = 0x0100,
    Interface = 0x0200,
    Abstract = 0x0400,
    Strict = 0x0800,
};

// The readers of classes, fields and methods mask their flags with these sets first. Bits outside
// a set are thereby ignored instead of rejected, and don't show up in the error text either.
constexpr unsigned kAccess = Public | Private | Protected;
constexpr unsigned kClassModifiers = Public | Final | Super | Interface | Abstract;
constexpr unsigned kFieldModifiers = kAccess | Static | Final | Volatile | Transient;
constexpr unsigned kMethodModifiers =
    kAccess | Static | Final | Synchronized | Native | Abstract | Strict;

bool hasAll(unsigned flags, unsigned modifiers)
{
    return (flags & modifiers) == modifiers;
}

bool hasOneAccessAtMost(unsigned flags)
{
    // No bit at all is legal and means package access. Public | Private is 0x0003, which has two
    // bits and fails.
    return std::popcount(flags & kAccess) <= 1;
}

void checkClassModifiers(unsigned flags)
{
    // An interface counts as abstract even if its flags don't say so, which makes a final
    // interface illegal: 0x0210 becomes 0x0610, and that contains Final | Abstract. The change
    // stays in this copy of the flags, though the error text shows it.
    if (flags & Interface)
        flags |= Abstract;
    if (hasAll(flags, Final | Abstract))
        reject("Illegal class modifiers: 0x%X", flags);
}

void checkFieldModifiers(unsigned flags, bool inInterface)
{
    // A field of an interface must have exactly 0x0019 after masking. Elsewhere at most one access
    // bit may be set, and Final and Volatile exclude each other, so 0x0050 fails.
    const bool legal = inInterface ? flags == (Public | Static | Final)
                                   : hasOneAccessAtMost(flags) && !hasAll(flags, Final | Volatile);
    if (!legal)
        reject("Illegal field modifiers: 0x%X", flags);
}

void checkMethodModifiers(unsigned flags, const Text& name, bool inInterface)
{
    bool legal = true;
    // The order of the cases matters: in an interface even a method named "<init>" is held to the
    // interface rule. An abstract method elsewhere may be 0x0401, public and abstract, but not
    // 0x0408, as a static method can't be overridden.
    if (inInterface)
        legal = hasAll(flags, Public | Abstract);
    else if (name == "<init>")
        legal = !(flags & ~(kAccess | Strict));
    else if (flags & Abstract)
        legal = !(flags & (Final | Native | Private | Static));
    if (!legal || !hasOneAccessAtMost(flags))
        reject("Illegal method modifiers: 0x%X", flags);
}

/// The name and signature of a field or method, or the name of an interface. They are numbers, as
/// sorting thousands of members by one long name would compare its bytes every time.
using Member = std::pair<uint16_t, uint16_t>;

struct Version {
    unsigned minorNumber;
    unsigned majorNumber;
};

Version readHeader(Input& input)
{
    if (input.u4() != kMagic)
        reject("Bad magic number");
    // The minor number comes first in the file. Braces evaluate their items from left to right,
    // which the arguments of an ordinary call would not guarantee.
    const Version version{input.u2(), input.u2()};
    if (version.majorNumber < kOldestMajor || version.majorNumber > kNewestMajor) {
        // This is thrown directly, as reject() can only report a FormatError.
        throw Error{ClassCheck::UnsupportedVersion,
                    "Unsupported major.minor version " + QByteArray::number(version.majorNumber) +
                        '.' + QByteArray::number(version.minorNumber)};
    }
    return version;
}

/// Walks a class file from front to back. Construction covers the header and the constant pool.
class ClassChecker {
public:
    explicit ClassChecker(std::string_view bytes)
        : m_input(bytes), m_version(readHeader(m_input)), m_pool(m_input)
    {}

    // The steps follow the layout of the file and can't be reordered. The modifiers come first,
    // and m_isInterface must be set before the fields and methods are read, as their rules depend
    // on it.
    void check(const char* expectedName)
    {
        const unsigned flags = m_input.u2() & kClassModifiers;
        checkClassModifiers(flags);
        m_isInterface = flags & Interface;

        const Text& name = readThisClass(expectedName);
        checkSuperclass(name);
        checkMembers(&ClassChecker::readInterface, "Repetitive interface name");
        checkMembers(&ClassChecker::readField, "Repetitive field name/signature");
        checkMembers(&ClassChecker::readMethod, "Repetitive method name/signature");
        checkClassAttributes();
        if (!m_input.atEnd())
            reject("Extra bytes at the end of the class file");
    }

private:
    const Text& readText() { return m_pool.text(m_input.u2()); }

    const Text& supertypeName(unsigned index, const char* label, const char* isArray) const
    {
        // className() would refuse a bad index too, but with a general text. Checking here first
        // lets the error say whose index it is.
        m_pool.checkIndex(index, Tag::Class, label);
        const Text& name = m_pool.className(index);
        // A Class entry can also name an array type, which is no possible supertype.
        if (name.bytes().starts_with('['))
            reject("%s", isArray);
        return name;
    }

    const Text& readThisClass(const char* expectedName)
    {
        const Text& name = m_pool.className(m_input.u2());
        if (name.bytes().starts_with('['))
            reject("Bad name");
        // A null expectedName accepts whatever name the class declares.
        if (expectedName && name != expectedName) {
            const QByteArrayView declared = name.bytes().substr(0, kMaxQuotedClassName);
            throw Error{ClassCheck::WrongName, "wrong name: " + declared.toByteArray()};
        }
        return name;
    }

    void checkSuperclass(const Text& thisClass)
    {
        // Index 0 stands for "no superclass", which is accepted for java/lang/Object alone.
        if (const unsigned index = m_input.u2())
            supertypeName(index, "Superclass name", "Bad superclass name");
        else if (thisClass != "java/lang/Object")
            reject("Bad superclass index");
    }

    // Reads one table through the given member function and finds duplicates by sorting, which
    // puts equal members side by side: (3,7), (1,2), (3,7) becomes (1,2), (3,7), (3,7). This takes
    // n log n comparisons instead of comparing each pair, and relies on equal texts having equal
    // numbers.
    void checkMembers(Member (ClassChecker::*readMember)(), const char* repeated)
    {
        std::vector<Member> members;
        m_input.forEach([&] { members.push_back((this->*readMember)()); });
        std::ranges::sort(members);
        if (std::ranges::adjacent_find(members) != members.end())
            reject("%s", repeated);
    }

    Member readInterface()
    {
        const Text& name = supertypeName(m_input.u2(), "Interface name", "Bad interface name");
        // Interfaces have no signature. The constant 0 leaves the name alone to decide whether two
        // are equal.
        return {name.numberIn(m_numbers), 0};
    }

    Member readField()
    {
        const unsigned flags = m_input.u2() & kFieldModifiers;
        const Text& name = readText();
        const Text& signature = readText();
        checkFieldModifiers(flags, m_isInterface);
        name.checkName(NameKind::Field);
        // This must come before the attributes, because checkInitialValue() picks the kind of
        // constant by the first character of the signature.
        signature.checkFieldSignature(name);

        bool hasValue = false;
        m_input.forEach([&] {
            const Text& attribute = readText();
            const uint32_t length = m_input.u4();
            // On a field that isn't static, ConstantValue is skipped by its length like an unknown
            // attribute.
            if ((flags & Static) && attribute == "ConstantValue") {
                checkValueAttribute(length, hasValue, "Multiple ConstantValue attributes");
                m_pool.checkInitialValue(m_input.u2(), signature);
            } else {
                m_input.take(length);
            }
        });
        return {name.numberIn(m_numbers), signature.numberIn(m_numbers)};
    }

    Member readMethod()
    {
        unsigned flags = m_input.u2() & kMethodModifiers;
        const Text& name = readText();
        const Text& signature = readText();
        // A class initialiser is treated as plain static whatever its modifiers say. It therefore
        // skips the modifier check, has no receiver and may have a Code attribute.
        if (name == "<clinit>" && signature == "()V")
            flags = Static;
        else
            checkMethodModifiers(flags, name, m_isInterface);

        name.checkName(NameKind::Method);
        // An instance method passes its receiver as one more word. Its signature can use up to 254
        // words, since 254 + 1 is just within the limit, while a static method can use all 255.
        const unsigned words = signature.checkMethodSignature(name) + (flags & Static ? 0 : 1);
        if (words > kMaxArgumentWords)
            reject("Too many arguments in signature");
        checkMethodAttributes(flags, words);
        return {name.numberIn(m_numbers), signature.numberIn(m_numbers)};
    }

    void checkMethodAttributes(unsigned flags, unsigned argumentWords)
    {
        const bool narrowSizes =
            m_version.majorNumber == kOldestMajor && m_version.minorNumber <= kLastNarrowMinor;
        bool hasCode = false;
        bool hasExceptions = false;
        // The attribute's length is still unread when a branch is chosen. checkCode() and
        // checkTable() read it themselves to compare it with what they consume, and the last
        // branch uses it to skip the body.
        m_input.forEach([&] {
            const Text& attribute = readText();
            if (attribute == "Code") {
                if (flags & (Native | Abstract))
                    reject("Code attribute in native or abstract methods");
                checkOnce(hasCode, "Multiple Code attributes");
                checkCode(m_input, m_pool, argumentWords, narrowSizes);
            } else if (attribute == "Exceptions") {
                checkOnce(hasExceptions, "Multiple Exceptions attributes");
                m_input.checkTable("Exceptions attribute has wrong length", [this] {
                    m_pool.checkIndex(m_input.u2(), Tag::Class, "Exception name");
                });
            } else if (attribute == "StackMap") {
                reject("Stack must be a sub-attribute of Code");
            } else {
                m_input.take(m_input.u4());
            }
        });
    }

    void checkClassAttributes()
    {
        bool hasSourceFile = false;
        bool hasInnerClasses = false;
        m_input.forEach([&] {
            const Text& attribute = readText();
            const uint32_t length = m_input.u4();
            if (attribute == "SourceFile") {
                checkValueAttribute(length, hasSourceFile, "Multiple SourceFile attributes");
                // The value isn't needed, but reading it as text rejects an index that leads to no
                // string.
                readText();
            } else if (attribute == "InnerClasses") {
                checkOnce(hasInnerClasses, "Multiple InnerClasses attributes");
                m_input.forEach([this] { checkInnerClass(); });
            } else {
                m_input.take(length);
            }
        });
    }

    // Reads the four numbers of a row before judging any of them. An outer class or a name of 0
    // means that there is none, as for a local or an anonymous class, while the inner class must
    // be there.
    void checkInnerClass()
    {
        const unsigned inner = m_input.u2();
        const unsigned outer = m_input.u2();
        const unsigned name = m_input.u2();
        const unsigned flags = m_input.u2();
        m_pool.checkIndex(inner, Tag::Class, "inner_class_info_index");
        if (outer != 0)
            m_pool.checkIndex(outer, Tag::Class, "outer_class_info_index");
        if (name != 0)
            m_pool.checkIndex(name, Tag::Utf8, "inner_name_index");
        if (inner == outer)
            reject("Class is both outer and inner class");
        // These flags are not masked, so bits such as Static pass. Only Interface, Final and
        // Abstract influence the result.
        checkClassModifiers(flags);
    }

    /// An attribute that occurs once and holds one index.
    static void checkValueAttribute(uint32_t length, bool& seen, const char* repeated)
    {
        // The callers read a two-byte index after this, so any other length would put them out of
        // step with the file.
        if (length != sizeof(uint16_t))
            reject("Wrong size for VALUE attribute");
        checkOnce(seen, repeated);
    }

    // The order of these three members is essential. They are initialised in order of declaration,
    // and the version and then the pool are read from m_input on the way.
    Input m_input;
    const Version m_version;
    const ConstantPool m_pool;
    bool m_isInterface = false;
    // One numbering serves the interfaces, fields and methods of the class.
    TextNumbers m_numbers;
};

} // namespace

int VerifyFormat(const char* className, const unsigned char* data, int length, char* message,
                 int messageSize)
{
    // A null message or a negative size leaves no room, and snprintf() writes nothing when the
    // size is 0. A negative length likewise counts as 0 further down, instead of turning into a
    // huge size_t, and ends as a truncated file.
    const size_t room = message ? size_t(std::max(messageSize, 0)) : 0;
    if (room > 0)
        message[0] = '\0';

    try {
        ClassChecker({reinterpret_cast<const char*>(data), size_t(std::max(length, 0))})
            .check(className);
        return ClassCheck::WellFormed;
    } catch (const Error& error) {
        // With a name given, the text reads like "a/B (Bad magic number)".
        if (className)
            std::snprintf(message, room, "%s (%s)", className, error.text.constData());
        else
            std::snprintf(message, room, "%s", error.text.constData());
        return error.code;
    } catch (const std::bad_alloc&) {
        return ClassCheck::OutOfMemory;
    }
}

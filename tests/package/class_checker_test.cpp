/*
 * Tests VerifyFormat() with compiled classes and with small hand-written ones. Each hand-written
 * class starts from the valid defaults of ClassSource, and a helper replaces the part under test;
 * assemble() makes the bytes and verdictOn() returns the code and message. Most tests are tables
 * of such classes run by expectVerdicts(), which expects either acceptance or code -2 with an
 * exact message. The last test uses classes with two errors to pin the order of the checks.
 */
#include "package/class_checker.h"
#include "tests/package/class_assembler.h"
#include "tests/support/files.h"

#include <QDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace plix;
using namespace plix::test;

namespace {

using Verdict = std::pair<int, QByteArray>;
const Verdict kAccepted = {0, ""};

Verdict verdictOn(const QByteArray& bytes, const char* className = nullptr, int messageSize = 1024)
{
    // Buffers of the exact size, so that the sanitizer sees any access beyond them.
    const std::vector<unsigned char> data(bytes.begin(), bytes.end());
    // The '?' filling makes an accepted class prove that it wrote an empty message, because
    // untouched memory would not equal kAccepted.
    std::vector<char> message(messageSize, '?');
    const int code =
        VerifyFormat(className, data.data(), int(data.size()), message.data(), messageSize);
    return {code, message.data()};
}

struct Case {
    ClassSource source;
    QByteArray message = {}; ///< empty for a class that is accepted
};

// Passes no class name, so messages carry no prefix. A refusal here has to be -2; the codes -3 for
// versions and -4 for a wrong name are tested through verdictOn() directly.
void expectVerdicts(const std::vector<Case>& cases)
{
    for (size_t row = 0; row < cases.size(); ++row) {
        const auto& [source, message] = cases[row];
        EXPECT_EQ(verdictOn(source.assemble()),
                  message.isEmpty() ? kAccepted : Verdict(-2, message))
            << "row " << row;
    }
}

ClassSource field(const QByteArray& name, const QByteArray& type, const QByteArray& flags = "0000")
{
    return {.fields = flags + '\'' + name + "' '" + type + "' []"};
}

ClassSource method(const QByteArray& name, const QByteArray& type, const QByteArray& flags = "0000")
{
    // Fields and methods share one row layout: flags, name, type, attributes. The row has no Code
    // attribute, and the checker accepts such a method even when it is neither native nor
    // abstract.
    return {.methods = field(name, type, flags).fields};
}

ClassSource inInterface(ClassSource source)
{
    // 0200 is the interface bit alone. The checker adds the abstract bit itself, as the modifier
    // test shows, so this is a valid interface.
    source.flags = "0200";
    return source;
}

/// A static field whose value is the first entry of the pool.
ClassSource constant(const QByteArray& type, const QByteArray& pool)
{
    // 0001 can name the first entry because the assembler reserves the slots of the given pool
    // before it adds the quoted names.
    return {.pool = pool, .fields = "0008 'f' '" + type + "' ['ConstantValue' {0001}]"};
}

ClassSource methodWith(const QByteArray& attributes, const QByteArray& flags = "0000")
{
    return {.methods = flags + "'m' '()V' [" + attributes + ']'};
}

/// Four bytes of code, with two stack slots and three locals.
ClassSource codeWith(const QByteArray& attributes)
{
    // Valid code offsets are 0 to 3, so 4 is the first bad one in the tests below. The single
    // exception row covers offset 0, with its handler at 2 and no catch type.
    return methodWith("'Code' {0002 0003 {000000b1} [0000 0001 0002 0000] [" + attributes + "]}");
}

TEST(ClassChecker, AcceptsCompiledClassesAndNoPartOfThem)
{
    const QDir classes(PLIX_BINARY_DIR "/java_classes/games");
    // Without this count an empty directory would let the loop below pass without checking a
    // class. The next line makes sure that at least one class brings a stack map from the
    // compiler.
    ASSERT_EQ(classes.entryList(QDir::Files).size(), 5);
    ASSERT_TRUE(contentOf(classes.filePath("Board.class")).contains("StackMap"));

    for (const QFileInfo& file : classes.entryInfoList(QDir::Files)) {
        const QByteArray bytes = contentOf(file.filePath());
        const QByteArray name = "games/" + file.completeBaseName().toUtf8();
        EXPECT_EQ(verdictOn(bytes, name.constData()), kAccepted);
        EXPECT_EQ(verdictOn(bytes + '\0'), Verdict(-2, "Extra bytes at the end of the class file"));
        // Cuts the file at each length from 0 to one byte short, so the end of input falls inside
        // every structure the class contains. ASSERT stops at the first wrong length instead of
        // reporting thousands.
        for (qsizetype size = 0; size < bytes.size(); ++size)
            ASSERT_EQ(verdictOn(bytes.first(size)), Verdict(-2, "Truncated class file")) << size;
    }
}

TEST(ClassChecker, NamesTheClassInMessagesAndCutsThem)
{
    // The hex holds the minor version first, then the major one: "0007 0031" is 49.7. Majors 45,
    // the default header, and 48 are accepted, while 44 and 49 are refused. With major 48 even the
    // minor version ffff passes.
    const auto version = [](const char* hex) {
        return ClassSource{.header = QByteArray("cafebabe") + hex}.assemble();
    };
    EXPECT_EQ(verdictOn(version("ffff 0030"), "A"), kAccepted);
    EXPECT_EQ(verdictOn(version("0007 0031"), "A"),
              Verdict(-3, "A (Unsupported major.minor version 49.7)"));
    EXPECT_EQ(verdictOn(version("0000 002c")), Verdict(-3, "Unsupported major.minor version 44.0"));
    // The percent sign must come out unchanged, which fails if the class name is ever used as a
    // format string.
    EXPECT_EQ(verdictOn("not a class", "p/%s"), Verdict(-2, "p/%s (Bad magic number)"));
    // Nine bytes hold eight characters and the terminator, so the text ends after "Bad".
    EXPECT_EQ(verdictOn("not a class", "p/A", 9), Verdict(-2, "p/A (Bad"));
    // With a message size of 0 the null buffer must not be written to, yet the code is still
    // returned.
    EXPECT_EQ(VerifyFormat("A", nullptr, -1, nullptr, 0), -2);

    // Longer than both limits on quoted text: a wrong class name is cut to 255 characters, the
    // name and signature of a field to 99 each.
    const QByteArray name(300, 'n');
    EXPECT_EQ(verdictOn(ClassSource{.name = "@'" + name + '\''}.assemble(), "n"),
              Verdict(-4, "n (wrong name: " + name.first(255) + ')'));
    EXPECT_EQ(verdictOn(field(name, name).assemble()).second,
              "Field \"" + name.first(99) + "\" has illegal signature \"" + name.first(99) + '"');
}

TEST(ClassChecker, ChecksTheConstantPool)
{
    const QByteArray header = QByteArray::fromHex(ClassSource().header);
    // Builds the pool from raw bytes, since the assembler would compute a correct count by itself.
    const auto messageFor = [&](const char* hex) {
        return verdictOn(header + QByteArray::fromHex(hex)).second;
    };
    // The count is one more than the last index, so 0 is impossible and 1 means an empty pool,
    // where the class index 0001 points nowhere. A count of 2 leaves one slot, but the long with
    // tag 05 needs two.
    EXPECT_EQ(messageFor("0000"), "Illegal constant pool size");
    EXPECT_EQ(messageFor("0001 0021 0001"), "Illegal constant pool index");
    EXPECT_EQ(messageFor("0002 05 0000000000000000"), "Invalid constant pool entry");

    const QByteArray badText = "Illegal UTF8 string in constant pool";
    // The first row is valid: c080 is how class files write a zero character, and the empty last
    // slot is the second half of the double. A reference to such a half is a bad index, as the
    // string 0002 shows. Indexes are checked before names: "07 'a.b' | 08 0000" reports entry 2
    // although entry 1 has an illegal name. One name-and-type entry can suit a method reference
    // and still be wrong for a field reference, so each use is checked.
    expectVerdicts({
        {{.pool = "01 0007 c080 e299 9e c3a8 | 06 0000000000000000 | "}},
        {{.pool = "01 0001 00"}, badText},
        {{.pool = "01 0001 80"}, badText},
        {{.pool = "01 0002 c341"}, badText},
        {{.pool = "01 0002 e299"}, badText},
        {{.pool = "01 0004 f09f9880"}, badText},
        {{.pool = "02"}, "Illegal constant pool type"},
        {{.pool = "0d"}, "Illegal constant pool type"},
        {{.pool = "07 0000"}, "Bad index in constant pool #1"},
        {{.pool = "05 0000000000000000 | | 08 0002"}, "Bad index in constant pool #3"},
        {{.pool = "0c 'a' 7fff"}, "Bad index in constant pool #1"},
        {{.pool = "0c 'a' 0001"}, "Bad index in constant pool."},
        {{.pool = "0c 'a' 'I' | 09 'B' 0001"}, "Bad index in constant pool #2"},
        {{.pool = "0a @'B' 'm'"}, "Bad index in constant pool #1"},
        {{.pool = "07 'a.b' | 08 0000"}, "Bad index in constant pool #2"},
        {{.pool = "07 'a.b'"}, R"(Illegal Class name "a.b")"},
        {{.pool = "0c '<init>' 'I' | 09 @'B' 0001"}, R"(Illegal Field name "<init>")"},
        {{.pool = "0c 'a' '()V' | 0a @'B' 0001 | 09 @'B' 0001"},
         R"(Field "a" has illegal signature "()V")"},
        {{.pool = "0c 'a' 'I' | 09 @'B' 0001 | 0b @'B' 0001"},
         R"(Method "a" has illegal signature "I")"},
    });
}

TEST(ClassChecker, ChecksTheClassAndItsSupertypes)
{
    expectVerdicts({
        {{.name = "@'java/lang/Object'", .super = "0000"}},
        {{.super = "0000"}, "Bad superclass index"},
        {{.name = "'A'"}, "Illegal constant pool index"},
        {{.name = "@'[I'"}, "Bad name"},
        {{.super = "7fff"}, "Superclass name has bad constant pool index"},
        {{.super = "'B'"}, "Superclass name has bad constant type"},
        {{.super = "@'[LB;'"}, "Bad superclass name"},
        {{.interfaces = "0000"}, "Interface name has bad constant pool index"},
        {{.interfaces = "@'[I'"}, "Bad interface name"},
        {{.interfaces = "@'I' | @'J' | @'I'"}, "Repetitive interface name"},
        {{.fields = "0000 'a' 'I' [] | 0000 'a' 'J' [] | 0000 'b' 'I' []"}},
        {{.fields = "0000 'a' 'I' [] | 0000 'b' 'I' [] | 0008 'a' 'I' []"},
         "Repetitive field name/signature"},
        {{.pool = "01 0001 49", .fields = "0000 0001 0001 [] | 0000 'I' 0001 []"},
         "Repetitive field name/signature"},
        {{.methods = "0000 'a' '()I' [] | 0000 'a' '()J' []"}},
        {{.methods = "0000 'a' '()I' [] | 0000 'a' '()J' [] | 0000 'a' '()I' []"},
         "Repetitive method name/signature"},
    });
}

TEST(ClassChecker, KnowsJavaNames)
{
    // The digit U+0663, the combining accent and the joiner are allowed after the first character,
    // but the digit may not start a name.
    for (const QByteArray name : {"a1$_", "é", "€", "a\u0663", "a\u0301", "a\u200d", "名前"})
        expectVerdicts({{field(name, "I")}});
    // The bytes c1 81 are an overlong form of the letter A. They pass the UTF-8 check of the pool
    // and are refused here as a name.
    for (const QByteArray name : {"", "1a", "a/b", "a-b", "\u0663a", "a×", "<x>", "\xc1\x81"})
        expectVerdicts({{method(name, "()V"), "Illegal Method name \"" + name + '"'}});
    // In a class name a part after a slash may begin with a digit. Array types count as class
    // names too, if what follows the brackets is one complete type other than void.
    for (const QByteArray name : {"a/1b", "[[Lp/A;", "[Z"})
        expectVerdicts({{{.pool = "07 '" + name + '\''}}});
    for (const QByteArray name : {"/a", "a//b", "[", "[V", "[II", "<init>"})
        expectVerdicts({{{.pool = "07 '" + name + '\''}, "Illegal Class name \"" + name + '"'}});

    // One string, fine as a class name, then used for a field.
    expectVerdicts({{{.pool = "01 0003 612f62 | 07 0001", .fields = "0000 0001 'I' []"},
                     R"(Illegal Field name "a/b")"}});
}

TEST(ClassChecker, KnowsJavaSignatures)
{
    for (const QByteArray type : {"", "V", "[V", "L;", "LA", "La.b;", "II", "X"})
        expectVerdicts({{field("f", type), "Field \"f\" has illegal signature \"" + type + '"'}});
    for (const QByteArray type : {"", "(", "()", "(V)V", "()VV", "()[V", "I)V"})
        expectVerdicts({{method("m", type), "Method \"m\" has illegal signature \"" + type + '"'}});

    // The array takes one slot and each of the 127 longs two: 1 + 254 = 255, the limit. A static
    // method just fits; an instance method also passes itself, which makes 256.
    const QByteArray widest = "([D" + QByteArray(127, 'J') + ")V";
    // The field signature has 65535 bytes, the most that a two-byte length can express. The
    // constructor row returns a class called V, which must not be mistaken for void.
    expectVerdicts({
        {field("f", QByteArray(65534, '[') + 'I')},
        {method("m", "(BCDFIJSZ[[Lp/A;)[LB;")},
        {method("<init>", "()LV;"), R"(Method "<init>" has illegal signature "()LV;")"},
        {method("m", widest, "0008")},
        {method("m", widest), "Too many arguments in signature"},
    });
}

TEST(ClassChecker, RefusesModifiersThatExcludeEachOther)
{
    // Messages show the flags after bits without meaning for that item are dropped and implied
    // ones added: class flags 1411 become 0x411, and 0210 becomes 0x610 because an interface gains
    // the abstract bit. Of f9ef, the final, interface and abstract bits are missing, so nothing
    // conflicts. A "<clinit>" of type ()V has its flags ignored: 0507 passes with code and with no
    // local for an instance. With the type (I)V the exemption ends and 0003 is refused.
    expectVerdicts({
        {{.flags = "f9ef"}},
        {{.flags = "1411"}, "Illegal class modifiers: 0x411"},
        {{.flags = "0210"}, "Illegal class modifiers: 0x610"},
        {field("f", "I", "0003"), "Illegal field modifiers: 0x3"},
        {field("f", "I", "01d8"), "Illegal field modifiers: 0xD8"},
        {inInterface(field("f", "I", "1019"))},
        {inInterface(field("f", "I", "0099")), "Illegal field modifiers: 0x99"},
        {method("m", "()V", "0006"), "Illegal method modifiers: 0x6"},
        {method("m", "()V", "0c24")},
        {method("m", "()V", "0402"), "Illegal method modifiers: 0x402"},
        {method("m", "()V", "0408"), "Illegal method modifiers: 0x408"},
        {method("m", "()V", "0410"), "Illegal method modifiers: 0x410"},
        {method("m", "()V", "0500"), "Illegal method modifiers: 0x500"},
        {method("<init>", "()V", "0882")},
        {method("<init>", "()V", "0021"), "Illegal method modifiers: 0x21"},
        {inInterface(method("m", "()V", "0001")), "Illegal method modifiers: 0x1"},
        {inInterface(method("m", "()V", "0405")), "Illegal method modifiers: 0x405"},
        {inInterface({.methods = "0507 '<clinit>' '()V' ['Code' {0000 0000 {b1} [] []}]"})},
        {method("<clinit>", "(I)V", "0003"), "Illegal method modifiers: 0x3"},
    });
}

TEST(ClassChecker, ChecksTheAttributesOfFieldsAndClasses)
{
    const QByteArray integer = "03 00000001";
    // The row holds the inner class, the outer class, the inner name and the flags. Index 0001 is
    // the class B; the outer class and the name may be 0, the inner class may not.
    const auto inner = [](const char* row) {
        return ClassSource{.pool = "07 'B'",
                           .attributes = QByteArray("'InnerClasses' {[") + row + "]}"};
    };
    // A ConstantValue on a field that isn't static is skipped, wrong size included, and so is an
    // unknown attribute. Even a skipped attribute must fit in the file, hence the length ffffffff,
    // written without braces to avoid a computed one. A string constant suits only a field of type
    // String, not one of type Object.
    expectVerdicts({
        {{.fields = "0000 'f' 'I' ['ConstantValue' {ff}]", .attributes = "'Other' {ff}"}},
        {{.fields = "0008 'f' 'I' ['ConstantValue' {ff}]"}, "Wrong size for VALUE attribute"},
        {{.fields = "0008 'f' 'I' ['ConstantValue' {0000}]"}, "Bad initial value"},
        {{.pool = integer,
          .fields = "0008 'f' 'I' ['ConstantValue' {0001} | 'ConstantValue' {0001}]"},
         "Multiple ConstantValue attributes"},
        {constant("F", integer), "Bad index into constant pool"},
        {constant("Ljava/lang/String;", integer), "Bad string initial value"},
        {constant("Ljava/lang/Object;", "08 'text'"), "Bad string initial value"},
        {constant("[I", integer), "Unable to set initial value"},
        {{.attributes = "'Other' ffffffff"}, "Truncated class file"},
        {{.attributes = "'SourceFile' {'a' 00}"}, "Wrong size for VALUE attribute"},
        {{.attributes = "'SourceFile' {@'A'}"}, "Illegal constant pool index"},
        {{.attributes = "'SourceFile' {'a'} | 'SourceFile' {'a'}"},
         "Multiple SourceFile attributes"},
        {{.attributes = "'InnerClasses' {[]} | 'InnerClasses' {[]}"},
         "Multiple InnerClasses attributes"},
        {inner("0000 0001 0000 0000"), "inner_class_info_index has bad constant pool index"},
        {inner("0001 'A' 0000 0000"), "outer_class_info_index has bad constant type"},
        {inner("0001 0000 0001 0000"), "inner_name_index has bad constant type"},
        {inner("0001 0001 0000 0000"), "Class is both outer and inner class"},
        {inner("0001 0000 0000 041a"), "Illegal class modifiers: 0x41A"},
    });
}

TEST(ClassChecker, ChecksTheAttributesOfMethods)
{
    // One local is the minimum here, since an instance method keeps its own object there.
    const QByteArray code = "'Code' {0000 0001 {b1} [] []}";
    // Version 45.2 uses shorter fields: one byte each for stack and locals and two for the code
    // length, which are 00, 01 and 0001 here.
    ClassSource narrow = methodWith("'Code' {00 01 0001 b1 [] []}");
    narrow.header = "cafebabe 0002 002d";
    // 00010000 is 65536, one more than allowed. No code follows it, so the length has to be
    // refused before the bytes are looked for.
    expectVerdicts({
        {narrow},
        {methodWith(code + "| 'Other' {ff} | 'Exceptions' {[@'E']}")},
        {methodWith(code, "0100"), "Code attribute in native or abstract methods"},
        {methodWith(code, "0400"), "Code attribute in native or abstract methods"},
        {methodWith(code + '|' + code), "Multiple Code attributes"},
        {methodWith("'Code' {0000 0001 00010000}"), "Code of a method longer than 65535 bytes"},
        {methodWith("'Code' {0000 0000 {b1} [] []}"), "Arguments can't fit into locals"},
        {methodWith("'Code' {0000 0001 {b1} [] [] 00}"), "Code segment has wrong length"},
        {methodWith("'Exceptions' {[]} | 'Exceptions' {[]}"), "Multiple Exceptions attributes"},
        {methodWith("'Exceptions' {['E']}"), "Exception name has bad constant type"},
        {methodWith("'Exceptions' {[] 00}"), "Exceptions attribute has wrong length"},
        {methodWith("'StackMap' {[]}"), "Stack must be a sub-attribute of Code"},
    });
}

TEST(ClassChecker, ChecksDebugTablesAndStackMapsAgainstTheCode)
{
    // Each row gives start, length, name and type, and the helper adds slot 0. With four bytes of
    // code, 3 + 1 = 4 is in range and 3 + 2 = 5 is not; a start of 4 is refused even with length
    // 0.
    const auto variable = [](const QByteArray& row) {
        return codeWith("'LocalVariableTable' {[" + row + " 0000]}");
    };
    // A row gives the offset, the types of the locals and the types on the stack.
    const auto frame = [](const QByteArray& row) { return codeWith("'StackMap' {[" + row + "]}"); };
    const QByteArray badRange = "Invalid start_pc/length in local var table";
    // Long and double entries, 04 and 03, take two slots. The valid frame fills the method
    // exactly: 2 + 1 = 3 locals and two stack entries. The locals "04 | 01 | 01" need 4 of 3
    // slots, and the stack "01 | 03" needs 3 of 2, which has a message of its own. Entry 08 names
    // a code offset, so 0004 is out of range.
    expectVerdicts({
        {codeWith("'LineNumberTable' {[0003 0001]} | 'LineNumberTable' {[]} | 'Other' {ff}")},
        {codeWith("'LineNumberTable' {[0004 0001]}"), "Invalid pc in line number table"},
        {codeWith("'LineNumberTable' {[] 00}"), "Line number table has wrong length"},
        {variable("0003 0001 'v' 'I'")},
        {variable("0003 0002 'v' 'I'"), badRange},
        {variable("0004 0000 'v' 'I'"), badRange},
        {variable("0000 0001 0000 'I'"), "Local variable name has bad constant pool index"},
        {variable("0000 0001 'v' @'I'"), "Local variable signature has bad constant type"},
        {variable("0000 0001 '1' 'I'"), R"(Illegal Variable name "1")"},
        {variable("0000 0001 'v' 'V'"), R"(Field "v" has illegal signature "V")"},
        {codeWith("'LocalVariableTable' {[] 00}"), "Local variables table has wrong length"},
        {frame("0003 [04 | 07 @'B'] [08 0003 | 06]")},
        {frame("0004 [] []"), "StackMap has bad offset"},
        {frame("0000 [04 | 01 | 01] []"), "StackMap has wrong size"},
        {frame("0000 [] [01 | 01 | 01]"), "StackMap has wrong size"},
        {frame("0000 [] [01 | 03]"), "StackMap is bad"},
        {frame("0000 [09] []"), "StackMap is bad"},
        {frame("0000 [07 'B'] []"), "Stack Map Entry has bad constant type"},
        {frame("0000 [08 0004] []"), "StackMap has bad new object"},
        {codeWith("'StackMap' {[] 00}"), "StackMap Attribute has wrong length"},
        {codeWith("'StackMap' {[]} | 'StackMap' {[]}"), "Duplicate Stackmap Attribute"},
        {codeWith("'stackmap' {[]}"), "Invalid Stackmap Attribute"},
    });
}

TEST(ClassChecker, OfTwoErrorsReportsTheOneThatIsCheckedFirst)
{
    // The bad name wins over the mismatch with "B", but the mismatch wins over the missing
    // superclass.
    EXPECT_EQ(verdictOn(ClassSource{.name = "@'[I'"}.assemble(), "B").first, -2);
    EXPECT_EQ(verdictOn(ClassSource{.super = "0000"}.assemble(), "B").first, -4);
    // Each class has at least two errors, and the message shows which check comes first. For a
    // member the order is indexes, modifiers, name, signature: field "1" of type V with flags 0003
    // reports the modifiers, and with flags 0000 the name. For code, the length limit comes before
    // the locals, and the locals before the missing bytes. Moving a check in the checker can
    // therefore break a row here though each check still works.
    expectVerdicts({
        {{.pool = "07 0000 | 02"}, "Illegal constant pool type"},
        {{.pool = "07 '1'", .flags = "0410"}, R"(Illegal Class name "1")"},
        {{.flags = "0410", .name = "0000"}, "Illegal class modifiers: 0x410"},
        {{.interfaces = "@'I' | @'I' | @'[I'"}, "Bad interface name"},
        {{.fields = "0003 'f' 0000 []"}, "Illegal constant pool index"},
        {field("1", "V", "0003"), "Illegal field modifiers: 0x3"},
        {field("1", "V"), R"(Illegal Field name "1")"},
        {{.methods = "0003 'm' 0000 []"}, "Illegal constant pool index"},
        {method("1", "V", "0003"), "Illegal method modifiers: 0x3"},
        {method("1", "V"), R"(Illegal Method name "1")"},
        {methodWith("'Code' {0000 0000 00010000}"), "Code of a method longer than 65535 bytes"},
        {methodWith("'Code' {0000 0000 0000ffff}"), "Arguments can't fit into locals"},
        {codeWith("'LocalVariableTable' {[0004 0000 0000 0000 0000]}"),
         "Invalid start_pc/length in local var table"},
        {codeWith("'LocalVariableTable' {[0000 0001 '1' 0000 0000]}"),
         "Local variable signature has bad constant pool index"},
        {codeWith("'StackMap' {[0000 [] [01 | 01 | 09]]}"), "StackMap has wrong size"},
        {{.attributes = "'SourceFile' {'a'} | 'SourceFile' {}"}, "Wrong size for VALUE attribute"},
        {{.pool = "07 'B'", .attributes = "'InnerClasses' {[0001 0001 0001 0410]}"},
         "inner_name_index has bad constant type"},
        {{.pool = "07 'B'", .attributes = "'InnerClasses' {[0001 0001 0000 0410]}"},
         "Class is both outer and inner class"},
    });
}

} // namespace

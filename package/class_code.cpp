/*
 * Checks the body of a Code attribute: its sizes, then the debug tables and the stack map inside
 * it. The bytecode and the exception handlers are stepped over by size, not looked into. The sizes
 * read at the start are kept in CodeChecker, because the nested tables are checked against them.
 * checkCode() wraps it all in a length check, so nested content must add up to the outer length as
 * well.
 */
#include "package/class_code.h"

#include <cstdint>

namespace plix::classfile {

namespace {

constexpr uint32_t kMaxCodeLength = 65535;
constexpr size_t kExceptionHandlerSize = 8;

/// The item tags of a CLDC stack map that need more than reading.
enum ItemTag : uint8_t { DoubleItem = 3, LongItem = 4, ObjectItem = 7, UninitializedItem = 8 };

class CodeChecker {
public:
    CodeChecker(Input& input, const ConstantPool& pool) : m_input(input), m_pool(pool) {}

    void check(unsigned argumentWords, bool narrowSizes)
    {
        // The three sizes take 1 + 1 + 2 bytes in the narrow layout and 2 + 2 + 4 in the wide one.
        // A wrong choice of layout would misread everything after them.
        m_maxStack = narrowSizes ? m_input.u1() : m_input.u2();
        m_maxLocals = narrowSizes ? m_input.u1() : m_input.u2();
        m_codeLength = narrowSizes ? m_input.u2() : m_input.u4();
        if (m_codeLength > kMaxCodeLength)
            reject("Code of a method longer than 65535 bytes");
        // The arguments, with the receiver of an instance method, occupy the first locals.
        if (m_maxLocals < argumentWords)
            reject("Arguments can't fit into locals");

        m_input.take(m_codeLength);
        // The table's count is read first and then its rows are skipped in one go: 3 handlers are
        // 24 bytes.
        m_input.take(m_input.u2() * kExceptionHandlerSize);
        m_input.forEach([this] { checkAttribute(); });
    }

private:
    void checkAttribute()
    {
        const Text& name = m_pool.text(m_input.u2());
        if (name == "LineNumberTable") {
            m_input.checkTable("Line number table has wrong length", [this] { checkLineNumber(); });
        } else if (name == "LocalVariableTable") {
            m_input.checkTable("Local variables table has wrong length",
                               [this] { checkVariable(); });
        } else if (name == "StackMap") {
            checkOnce(m_hasStackMap, "Duplicate Stackmap Attribute");
            m_input.checkTable("StackMap Attribute has wrong length", [this] { checkFrame(); });
        } else if (name == "stackmap") {
            reject("Invalid Stackmap Attribute");
        } else {
            m_input.take(m_input.u4());
        }
    }

    void checkLineNumber()
    {
        const unsigned start = m_input.u2();
        m_input.u2(); // line
        if (start >= m_codeLength)
            reject("Invalid pc in line number table");
    }

    void checkVariable()
    {
        const unsigned start = m_input.u2();
        const unsigned length = m_input.u2();
        const unsigned nameIndex = m_input.u2();
        const unsigned signatureIndex = m_input.u2();
        m_input.u2(); // slot
        // A range may end exactly at the end of the code but not start there. With 10 bytes of
        // code, start 4 and length 6 pass, while start 10 and length 0 fail. Both numbers have 16
        // bits, so their sum can't overflow.
        if (start + length > m_codeLength || start >= m_codeLength)
            reject("Invalid start_pc/length in local var table");

        m_pool.checkIndex(nameIndex, Tag::Utf8, "Local variable name");
        m_pool.checkIndex(signatureIndex, Tag::Utf8, "Local variable signature");
        const Text& name = m_pool.text(nameIndex);
        name.checkName(NameKind::Variable);
        m_pool.text(signatureIndex).checkFieldSignature(name);
    }

    void checkFrame()
    {
        if (m_input.u2() >= m_codeLength)
            reject("StackMap has bad offset");
        // A frame lists its locals before its stack, each as a table with its own count and limit.
        checkFrameItems(m_maxLocals);
        checkFrameItems(m_maxStack);
    }

    void checkFrameItems(unsigned slotCount)
    {
        unsigned slotsUsed = 0;
        m_input.forEach([&] {
            const uint8_t tag = m_input.u1();
            if (++slotsUsed > slotCount)
                reject("StackMap has wrong size");

            // A long or double fills two slots, and the second is counted here. With 3 slots, an
            // int and a long fit exactly (1 + 2), while the second of two longs exceeds the limit.
            // The && keeps narrow items from being counted twice.
            const bool isWide = tag == DoubleItem || tag == LongItem;
            if (tag > UninitializedItem || (isWide && ++slotsUsed > slotCount))
                reject("StackMap is bad");
            // Only these last two kinds have an operand, a class index or a code offset. For other
            // tags nothing more may be read.
            if (tag == ObjectItem)
                m_pool.checkIndex(m_input.u2(), Tag::Class, "Stack Map Entry");
            if (tag == UninitializedItem && m_input.u2() >= m_codeLength)
                reject("StackMap has bad new object");
        });
    }

    Input& m_input;
    const ConstantPool& m_pool;
    unsigned m_maxStack = 0;
    unsigned m_maxLocals = 0;
    uint32_t m_codeLength = 0;
    bool m_hasStackMap = false;
};

} // namespace

void checkCode(Input& input, const ConstantPool& pool, unsigned argumentWords, bool narrowSizes)
{
    input.withLength("Code segment has wrong length",
                     [&] { CodeChecker(input, pool).check(argumentWords, narrowSizes); });
}

} // namespace plix::classfile

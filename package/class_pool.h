#pragma once

#include "package/class_input.h"
#include "package/class_text.h"

#include <cstdint>
#include <vector>

namespace plix::classfile {

enum class Tag : uint8_t {
    None = 0, ///< entry 0, and the second slot of a Long or Double
    Utf8 = 1,
    Integer = 3,
    Float = 4,
    Long = 5,
    Double = 6,
    Class = 7,
    String = 8,
    Fieldref = 9,
    Methodref = 10,
    InterfaceMethodref = 11,
    NameAndType = 12,
};

/// A constant pool whose references, class names and member references are known to be sound.
class ConstantPool {
public:
    explicit ConstantPool(Input& input);

    /// The string at the index, or the name of the class there. Anything else is an illegal index.
    [[nodiscard]] const Text& text(unsigned index) const;
    [[nodiscard]] const Text& className(unsigned index) const;

    /// Rejects an index that does not lead to this kind of entry; `label` says whose it is.
    void checkIndex(unsigned index, Tag tag, const char* label) const;

    /// Rejects an index that cannot be the initial value of a field with this signature.
    void checkInitialValue(unsigned index, const Text& signature) const;

private:
    struct Entry {
        Tag tag = Tag::None;
        uint16_t first = 0; ///< the indices of the entries that this one refers to
        uint16_t second = 0;
        Text text = {};
    };

    static Entry readEntry(Input& input);
    void checkReferences(unsigned index) const;
    void checkNames(const Entry& entry) const;

    [[nodiscard]] bool contains(unsigned index) const
    {
        return index > 0 && index < m_entries.size();
    }
    [[nodiscard]] bool holds(unsigned index, Tag tag) const
    {
        return contains(index) && m_entries[index].tag == tag;
    }
    [[nodiscard]] const Entry& entryAt(unsigned index, Tag tag) const;

    std::vector<Entry> m_entries;
};

} // namespace plix::classfile

/*
 * Reads the constant pool and then answers lookups by index and kind. The constructor works in
 * three steps: it reads all entries, checks that their references lead to the right kinds, and
 * then checks the names and signatures they lead to. Later steps rely on the earlier ones, so
 * their order must stay. Once built, the pool isn't changed, and its lookups reject a bad index
 * instead of returning nothing.
 */
#include "package/class_pool.h"

namespace plix::classfile {

namespace {

bool isMemberReference(Tag tag)
{
    return tag == Tag::Fieldref || tag == Tag::Methodref || tag == Tag::InterfaceMethodref;
}

/// The kind of constant that initialises a field of a primitive type.
Tag constantFor(char type)
{
    switch (type) {
    case 'D':
        return Tag::Double;
    case 'F':
        return Tag::Float;
    case 'J':
        return Tag::Long;
    // The types int, short, char, byte and boolean all take an Integer constant. Arrays and
    // objects have been dealt with by the caller.
    default:
        return Tag::Integer;
    }
}

} // namespace

ConstantPool::ConstantPool(Input& input)
{
    // The count includes the unused entry 0, so 1 means an empty pool and 0 is impossible.
    const unsigned count = input.u2();
    if (count == 0)
        reject("Illegal constant pool size");

    m_entries.reserve(count);
    m_entries.emplace_back();
    // The size of the vector is the index of the next entry, which keeps indices right when an
    // entry takes two slots. After a Long at index 1, the next entry is 3. With a count of 2 that
    // Long has no room for its second slot and is rejected.
    while (m_entries.size() < count) {
        const Tag tag = m_entries.emplace_back(readEntry(input)).tag;
        if (tag == Tag::Long || tag == Tag::Double) {
            if (m_entries.size() == count)
                reject("Invalid constant pool entry");
            m_entries.emplace_back();
        }
    }

    // Entries may refer to later ones, so references can't be checked while reading. This loop
    // must finish before the next, as checkNames() follows entry.second without a check of its
    // own.
    for (unsigned index = 1; index < count; ++index)
        checkReferences(index);
    for (const Entry& entry : m_entries)
        checkNames(entry);
}

ConstantPool::Entry ConstantPool::readEntry(Input& input)
{
    switch (const auto tag = Tag(input.u1())) {
    case Tag::Utf8:
        return {.tag = tag, .text = Text(input.take(input.u2()))};
    case Tag::Integer:
    case Tag::Float:
        input.take(4);
        return {tag};
    case Tag::Long:
    case Tag::Double:
        input.take(8);
        return {tag};
    case Tag::Class:
    case Tag::String:
        return {tag, input.u2()};
    case Tag::Fieldref:
    case Tag::Methodref:
    case Tag::InterfaceMethodref:
    case Tag::NameAndType:
        // The braces guarantee that the first index is read before the second.
        return {tag, input.u2(), input.u2()};
    default:
        reject("Illegal constant pool type");
    }
}

void ConstantPool::checkReferences(unsigned index) const
{
    const Entry& entry = m_entries[index];
    bool sound = true;
    if (entry.tag == Tag::Class || entry.tag == Tag::String) {
        sound = holds(entry.first, Tag::Utf8);
    } else if (isMemberReference(entry.tag)) {
        sound = holds(entry.first, Tag::Class) && holds(entry.second, Tag::NameAndType);
    } else if (entry.tag == Tag::NameAndType) {
        // An index outside the pool is reported with the number of this entry, but one that leads
        // to the wrong kind gets a text without it.
        sound = contains(entry.first) && contains(entry.second);
        if (sound && !(holds(entry.first, Tag::Utf8) && holds(entry.second, Tag::Utf8)))
            reject("Bad index in constant pool.");
    }
    if (!sound)
        reject("Bad index in constant pool #%u", index);
}

void ConstantPool::checkNames(const Entry& entry) const
{
    if (entry.tag == Tag::Class)
        text(entry.first).checkName(NameKind::Class);
    if (!isMemberReference(entry.tag))
        return;

    const Entry& nameAndType = m_entries[entry.second];
    const Text& name = text(nameAndType.first);
    const Text& signature = text(nameAndType.second);
    if (entry.tag == Tag::Fieldref) {
        name.checkName(NameKind::Field);
        signature.checkFieldSignature(name);
    } else {
        // The word count that checkMethodSignature() returns is of no use here; the call is made
        // for its checks.
        name.checkName(NameKind::Method);
        signature.checkMethodSignature(name);
    }
}

const ConstantPool::Entry& ConstantPool::entryAt(unsigned index, Tag tag) const
{
    // Index 0, an index past the end and an entry of another kind all give the same error.
    if (!holds(index, tag))
        reject("Illegal constant pool index");
    return m_entries[index];
}

const Text& ConstantPool::text(unsigned index) const
{
    return entryAt(index, Tag::Utf8).text;
}

const Text& ConstantPool::className(unsigned index) const
{
    return text(entryAt(index, Tag::Class).first);
}

void ConstantPool::checkIndex(unsigned index, Tag tag, const char* label) const
{
    // Unlike entryAt(), this tells an index outside the pool from one that leads to the wrong
    // kind.
    if (!contains(index))
        reject("%s has bad constant pool index", label);
    if (!holds(index, tag))
        reject("%s has bad constant type", label);
}

void ConstantPool::checkInitialValue(unsigned index, const Text& signature) const
{
    if (!contains(index))
        reject("Bad initial value");

    // The signature must have been checked before, as its first character is read without a test
    // for emptiness. "J" asks for a Long, "Z" for an Integer, and among objects only a String can
    // have an initial value.
    const char type = signature.bytes().front();
    if (type == '[')
        reject("Unable to set initial value");
    if (type == 'L') {
        if (signature != "Ljava/lang/String;" || !holds(index, Tag::String))
            reject("Bad string initial value");
    } else if (!holds(index, constantFor(type))) {
        reject("Bad index into constant pool");
    }
}

} // namespace plix::classfile

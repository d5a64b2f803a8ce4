/*
 * Writes made-up Java classes from fixed statement patterns, compiles them with ecj and returns
 * the class files as ZIP entries. One writer serves all classes, and each random choice moves its
 * generator on, so a class's text depends on the classes written before it: adding, dropping or
 * reordering a draw changes the rest of the corpus. Class names depend on the number alone, so a
 * source can refer to a class not yet written.
 */
#include "benchmarks/class_corpus.h"

#include "tests/support/files.h"

#include <QStringList>

#include <random>

namespace plix::bench {

namespace {

constexpr int kClassCount = 600;

constexpr const char* kWords[] = {"Paint", "Sprite", "Level", "Score", "Tile",  "Enemy", "Sound",
                                  "Menu",  "Frame",  "Key",   "Timer", "Layer", "Map",   "Player",
                                  "Bonus", "Speed",  "Load",  "Save",  "Width", "State"};

/// "#" stands for a number, "@" for a name and "$" for another class.
constexpr const char* kStatements[] = {
    "a = a * # + cells[b % #];",
    "if (a > #) b -= a >> 2; else cells[#] = b;",
    "for (int i = 0; i < #; ++i) cells[i] += a ^ #;",
    "text = \"@ \" + a + \" of @\";",
    "b += new $().cells.length + $.count;",
    "try { a /= b; } catch (ArithmeticException e) { text = e.getMessage(); }",
    "switch (a) { case 1: b = #; break; case 2: b = text.length(); break; default: ++count; }",
    "a = Math.max(text.indexOf(\"@\"), (int) (System.currentTimeMillis() / #L));",
};

class SourceWriter {
public:
    QByteArray classSource(int number)
    {
        QByteArray source = "package game;\npublic class " + className(number) +
                            " {\nstatic int count; int[] cells; String text;\n";
        // 1, 2, 4, 8, 16 or 32 methods, which spreads the class sizes widely. The countdown number
        // ends the method's name and keeps it unique in its class, even when the same two words
        // are drawn again.
        for (int method = 1 << below(6); method > 0; --method) {
            source += "int on" + name() + QByteArray::number(method) + "(int a, int b) {\n";
            for (int statement = 1 + below(10); statement > 0; --statement)
                source += filledIn(kStatements[below(std::size(kStatements))]) + '\n';
            source += "return a + b;\n}\n";
        }
        return source + "}\n";
    }

    static QByteArray className(int number)
    {
        // Number 23 gives 23 % 20 = 3, so "Score23". The words repeat, but the number keeps the
        // names apart.
        return kWords[number % std::size(kWords)] + QByteArray::number(number);
    }

private:
    // From 0 to limit - 1; the limit must not be 0. The C++ standard fixes this generator's
    // sequence, but not the results of its distributions, hence the plain remainder.
    int below(size_t limit) { return int(m_random() % limit); }

    QByteArray name()
    {
        // Drawn in a statement of its own, since the operands of + may be evaluated in either
        // order.
        const QByteArray first = kWords[below(std::size(kWords))];
        return first + kWords[below(std::size(kWords))];
    }

    QByteArray filledIn(QByteArrayView pattern)
    {
        QByteArray text;
        for (const char c : pattern) {
            // Never 0, so the patterns can divide by it. A draw of 3 gives the limit 2 << 3 = 16
            // and a number from 1 to 16; the largest possible is 4096.
            if (c == '#')
                text += QByteArray::number(1 + below(2 << below(12)));
            else if (c == '@')
                text += name();
            else if (c == '$')
                text += className(below(kClassCount));
            else
                text += c;
        }
        return text;
    }

    std::minstd_rand m_random{1};
};

} // namespace

QList<test::ZipEntry> compileClassCorpus(const QString& directory)
{
    SourceWriter writer;
    for (int number = 0; number < kClassCount; ++number) {
        test::putFile(directory + "/game/" + SourceWriter::className(number) + ".java",
                      writer.classSource(number));
    }
    // All in one run, because the classes refer to each other.
    test::outputOf({"ecj", "-source", "1.3", "-target", "cldc1.1", "-nowarn", "game"}, directory);

    QList<test::ZipEntry> classes;
    for (int number = 0; number < kClassCount; ++number) {
        const QByteArray name = "game/" + SourceWriter::className(number) + ".class";
        classes.append({name, test::contentOf(directory + '/' + name)});
    }
    return classes;
}

} // namespace plix::bench

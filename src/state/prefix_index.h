#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <vector>

// A sorted collection of texts (repeats allowed) that answers "does some text begin with this
// one?" with a binary search. The texts lie back to back in blocks of a hundred or so, and the
// blocks' first texts in one more such table, so a search reads a few contiguous stretches of
// memory instead of one scattered heap string per comparison. Texts are kept as big-endian
// UTF-16 bytes, whose byte order is the order of their code units, so memcmp compares them.
class PrefixIndex {
public:
    void insert(const QString &text);
    // Removes one copy of the text; false when it is not there.
    bool erase(const QString &text);
    bool contains(const QString &text) const;
    bool hasTextBeginningWith(const QString &text) const;
    // True when some text equals `text` or begins with `text` followed by `next`: a path listed, or
    // one in the folder it names, with next "/". One search in most cases.
    bool hasTextOrTextBeginningWith(const QString &text, QChar next) const;
    void clear();
    qsizetype size() const { return m_size; }

private:
    // Texts in order, each a run of UTF-16 code units in `units` starting at `starts[i]`.
    struct Table {
        std::vector<char> units;
        std::vector<size_t> starts;

        size_t count() const { return starts.size(); }
        std::string_view at(size_t i) const;
        size_t lowerBound(std::string_view text) const;
        void insert(size_t i, std::string_view text);
        void remove(size_t i);
        void append(std::string_view text);
    };

    struct Position {
        size_t block;
        size_t index;
    };
    // The first place holding a text not less than the given one, or the end.
    Position lowerBound(std::string_view text) const;
    // lowerBound() remembered for the last text looked up until the index changes: the add rule
    // asks about a path and then inserts it.
    Position lookUp(const std::string &key) const;
    std::string_view at(Position position) const;
    bool isEnd(Position position) const { return position.block >= m_blocks.size(); }
    void rebuildFirsts();

    std::vector<Table> m_blocks;
    Table m_firsts;
    qsizetype m_size = 0;
    mutable std::string m_lastKey;
    mutable Position m_lastPosition{0, 0};
    mutable bool m_lastValid = false;
};

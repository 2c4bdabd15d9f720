#include "state/prefix_index.h"

#include <algorithm>

namespace {

constexpr size_t MaxBlock = 128;

// The text's code units as big-endian bytes.
std::string bytes(const QString &text)
{
    std::string result(size_t(text.size()) * 2, '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        result[size_t(i) * 2] = char(unit >> 8);
        result[size_t(i) * 2 + 1] = char(unit & 0xFF);
    }
    return result;
}

} // namespace

std::string_view PrefixIndex::Table::at(size_t i) const
{
    const size_t end = i + 1 < starts.size() ? starts[i + 1] : units.size();
    return {units.data() + starts[i], end - starts[i]};
}

size_t PrefixIndex::Table::lowerBound(std::string_view text) const
{
    size_t low = 0;
    size_t high = count();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (at(middle) < text)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void PrefixIndex::Table::insert(size_t i, std::string_view text)
{
    const size_t offset = i < starts.size() ? starts[i] : units.size();
    units.insert(units.begin() + std::ptrdiff_t(offset), text.begin(), text.end());
    starts.insert(starts.begin() + std::ptrdiff_t(i), offset);
    for (size_t j = i + 1; j < starts.size(); ++j)
        starts[j] += text.size();
}

void PrefixIndex::Table::remove(size_t i)
{
    const size_t length = at(i).size();
    const size_t offset = starts[i];
    units.erase(units.begin() + std::ptrdiff_t(offset), units.begin() + std::ptrdiff_t(offset + length));
    starts.erase(starts.begin() + std::ptrdiff_t(i));
    for (size_t j = i; j < starts.size(); ++j)
        starts[j] -= length;
}

void PrefixIndex::Table::append(std::string_view text)
{
    starts.push_back(units.size());
    units.insert(units.end(), text.begin(), text.end());
}

PrefixIndex::Position PrefixIndex::lowerBound(std::string_view text) const
{
    if (m_blocks.empty())
        return {0, 0};
    // The last block whose first text is below the one sought holds the place, or else the place
    // is the start of the block after it.
    const size_t below = m_firsts.lowerBound(text);
    const size_t block = below == 0 ? 0 : below - 1;
    const size_t index = m_blocks[block].lowerBound(text);
    if (index < m_blocks[block].count())
        return {block, index};
    return {block + 1, 0};
}

PrefixIndex::Position PrefixIndex::lookUp(const std::string &key) const
{
    if (!m_lastValid || key != m_lastKey) {
        m_lastKey = key;
        m_lastPosition = lowerBound(key);
        m_lastValid = true;
    }
    return m_lastPosition;
}

std::string_view PrefixIndex::at(Position position) const { return m_blocks[position.block].at(position.index); }

void PrefixIndex::rebuildFirsts()
{
    m_firsts = Table();
    for (const Table &block : m_blocks)
        m_firsts.append(block.at(0));
}

void PrefixIndex::insert(const QString &text)
{
    const std::string key = bytes(text);
    ++m_size;
    const bool looked = m_lastValid && key == m_lastKey;
    m_lastValid = false;
    if (m_blocks.empty()) {
        m_blocks.emplace_back();
        m_blocks.back().append(key);
        rebuildFirsts();
        return;
    }
    Position position = looked ? m_lastPosition : lowerBound(key);
    // Past the end of a block the text goes at the end of that block, not the front of the next.
    if (isEnd(position) || (position.index == 0 && position.block > 0)) {
        --position.block;
        position.index = m_blocks[position.block].count();
    }
    Table &block = m_blocks[position.block];
    // A text past the end of a full last block (a history stored in sorted order, say) starts a
    // block of its own, so that blocks filled in order stay full instead of half empty.
    if (block.count() == MaxBlock && position.block + 1 == m_blocks.size() && position.index == block.count()) {
        Table next;
        next.append(key);
        m_blocks.push_back(std::move(next));
        m_firsts.append(m_blocks.back().at(0));
        return;
    }
    block.insert(position.index, key);
    if (block.count() > MaxBlock) {
        Table upper;
        const size_t half = block.count() / 2;
        const size_t cut = block.starts[half];
        upper.units.reserve(block.units.size() - cut);
        upper.starts.reserve(block.count() - half);
        for (size_t i = half; i < block.count(); ++i)
            upper.append(block.at(i));
        block.units.resize(cut);
        block.starts.resize(half);
        // The lower half would otherwise keep the room of the whole block: with many blocks that
        // is most of the index's memory.
        block.units.shrink_to_fit();
        block.starts.shrink_to_fit();
        m_blocks.insert(m_blocks.begin() + std::ptrdiff_t(position.block + 1), std::move(upper));
        m_firsts.insert(position.block + 1, m_blocks[position.block + 1].at(0));
    }
    if (position.index == 0) {
        m_firsts.remove(position.block);
        m_firsts.insert(position.block, m_blocks[position.block].at(0));
    }
}

bool PrefixIndex::erase(const QString &text)
{
    m_lastValid = false;
    const std::string key = bytes(text);
    const Position position = lowerBound(key);
    if (isEnd(position) || at(position) != key)
        return false;
    --m_size;
    Table &block = m_blocks[position.block];
    block.remove(position.index);
    if (position.index == 0)
        m_firsts.remove(position.block);
    if (block.count() == 0)
        m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(position.block));
    else if (position.index == 0)
        m_firsts.insert(position.block, block.at(0));
    return true;
}

bool PrefixIndex::contains(const QString &text) const
{
    const std::string key = bytes(text);
    const Position position = lookUp(key);
    return !isEnd(position) && at(position) == key;
}

bool PrefixIndex::hasTextBeginningWith(const QString &text) const
{
    const std::string key = bytes(text);
    const Position position = lookUp(key);
    return !isEnd(position) && at(position).substr(0, key.size()) == key;
}

bool PrefixIndex::hasTextOrTextBeginningWith(const QString &text, QChar next) const
{
    std::string key = bytes(text);
    const Position position = lookUp(key);
    if (isEnd(position))
        return false;
    const std::string_view found = at(position);
    // The first text not below this one: unless it begins with the text, none does.
    if (found.substr(0, key.size()) != key)
        return false;
    if (found.size() == key.size())
        return true;
    // Texts that go on with a unit below `next` ("-" or "." before "/") come first; look past them.
    key += char(next.unicode() >> 8);
    key += char(next.unicode() & 0xFF);
    const Position below = lowerBound(key);
    return !isEnd(below) && at(below).substr(0, key.size()) == key;
}

void PrefixIndex::clear()
{
    m_lastValid = false;
    m_blocks.clear();
    m_firsts = Table();
    m_size = 0;
}

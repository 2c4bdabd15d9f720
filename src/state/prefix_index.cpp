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
    if (m_blocks.empty()) {
        m_blocks.emplace_back();
        m_blocks.back().append(key);
        rebuildFirsts();
        return;
    }
    Position position = lowerBound(key);
    // Past the end of a block the text goes at the end of that block, not the front of the next.
    if (isEnd(position) || (position.index == 0 && position.block > 0)) {
        --position.block;
        position.index = m_blocks[position.block].count();
    }
    Table &block = m_blocks[position.block];
    block.insert(position.index, key);
    if (block.count() > MaxBlock) {
        Table upper;
        const size_t half = block.count() / 2;
        for (size_t i = half; i < block.count(); ++i)
            upper.append(block.at(i));
        const size_t cut = block.starts[half];
        block.units.resize(cut);
        block.starts.resize(half);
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
    const Position position = lowerBound(key);
    return !isEnd(position) && at(position) == key;
}

bool PrefixIndex::hasTextBeginningWith(const QString &text) const
{
    const std::string key = bytes(text);
    const Position position = lowerBound(key);
    return !isEnd(position) && at(position).substr(0, key.size()) == key;
}

void PrefixIndex::clear()
{
    m_blocks.clear();
    m_firsts = Table();
    m_size = 0;
}

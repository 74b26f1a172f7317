/*
 * Tells whether a state brings a combination of slot values not met before. add() turns the values
 * into piece numbers, add_size() runs through the combinations of one size, and a TupleSet per
 * size stores them, first as bits and later in a hashed table. Number 0 is kept free throughout:
 * it marks an unknown piece and a free table entry. Calls of add() share the member buffers, so
 * they must not overlap.
 */
#include "tsimple/novelty_table.h"

#include <algorithm>

#include "core/error.h"

namespace velko::tsimple {

namespace {

// Mixes the numbers in one after another, so their order counts. The shift brings high bits down
// to the low ones, which are what the callers' masks keep.
std::size_t hash_tuple(const std::uint32_t* tuple, std::size_t width) {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (std::size_t i = 0; i < width; ++i) {
        h = (h ^ tuple[i]) * 0xbf58476d1ce4e5b9ULL;
        h ^= h >> 31;
    }
    return static_cast<std::size_t>(h);
}

bool same_tuple(const std::uint32_t* a, const std::uint32_t* b, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace

bool NoveltyTable::TupleSet::insert(const std::uint32_t* tuple) {
    // The flag's old value is the answer: the first call returns true, later ones false.
    if (width == 0) return !std::exchange(found_empty, true);
    if (dense) {
        std::uint32_t largest = 0;
        for (std::size_t i = 0; i < width; ++i) largest = std::max(largest, tuple[i]);
        // A number wider than shift bits would run into its neighbour's field in index(). Since
        // shift starts at 0 and numbers at 1, the first tuple always comes through here.
        if ((largest >> shift) != 0) widen(largest);
    }
    // Tested again because widen() may just have switched to the hashed set.
    if (!dense) return insert_hashed(tuple);
    const std::size_t at = index(tuple);
    // With shift 3, the tuple (2, 5) has index 2 * 8 + 5 = 21, which is bit 21 of word 0.
    std::uint64_t& word = bits[at / 64];
    const std::uint64_t bit = std::uint64_t{1} << (at % 64);
    if ((word & bit) != 0) return false;
    word |= bit;
    ++count;
    return true;
}

bool NoveltyTable::TupleSet::insert_hashed(const std::uint32_t* tuple) {
    // At most half full, so that a probe sequence stays short.
    if (2 * (count + 1) > entries.size() / width) grow();
    // The capacity is a power of two, so the mask wraps the probe around. The loop ends because
    // grow() keeps free entries.
    const std::size_t mask = entries.size() / width - 1;
    for (std::size_t i = hash_tuple(tuple, width) & mask;; i = (i + 1) & mask) {
        std::uint32_t* entry = entries.data() + i * width;
        if (entry[0] == 0) {
            std::copy(tuple, tuple + width, entry);
            ++count;
            return true;
        }
        if (same_tuple(tuple, entry, width)) return false;
    }
}

void NoveltyTable::TupleSet::widen(std::uint32_t largest) {
    unsigned wider = shift;
    while ((largest >> wider) != 0) ++wider;
    // The stored tuples, to enter again under the new layout.
    std::vector<std::uint32_t> stored;
    const std::size_t mask = (std::size_t{1} << shift) - 1;
    for (std::size_t w = 0; w < bits.size(); ++w) {
        // Each round clears the lowest set bit, so only stored tuples are visited.
        for (std::uint64_t word = bits[w]; word != 0; word &= word - 1) {
            std::size_t at = w * 64 + static_cast<std::size_t>(__builtin_ctzll(word));
            const std::size_t start = stored.size();
            stored.resize(start + width);
            // Undoes index() from the last piece back: with shift 3, 21 gives 21 & 7 = 5, then 21
            // >> 3 = 2.
            for (std::size_t i = width; i-- > 0;) {
                stored[start + i] = static_cast<std::uint32_t>(at & mask);
                at >>= shift;
            }
        }
    }
    bits.clear();
    count = 0;
    // With 30 dense bits and width 3, 10 bits per piece still fit, while 11 would need 33 and
    // change to hashing. A set never turns dense again.
    if (wider * width > dense_bits) {
        dense = false;
    } else {
        shift = wider;
        bits.assign(((std::size_t{1} << (wider * width)) + 63) / 64, 0);
    }
    // These inserts restore count and cannot widen again, as the new layout holds every stored
    // number.
    for (std::size_t at = 0; at < stored.size(); at += width) insert(stored.data() + at);
}

bool NoveltyTable::TupleSet::contains(const std::uint32_t* tuple) const {
    if (width == 0) return found_empty;
    if (dense) {
        for (std::size_t i = 0; i < width; ++i) {
            // No stored tuple has a number this wide, and index() would mix its fields.
            if ((tuple[i] >> shift) != 0) return false;
        }
        const std::size_t at = index(tuple);
        return (bits[at / 64] >> (at % 64) & 1) != 0;
    }
    const std::size_t mask = entries.size() / width - 1;
    for (std::size_t i = hash_tuple(tuple, width) & mask;; i = (i + 1) & mask) {
        const std::uint32_t* entry = entries.data() + i * width;
        if (entry[0] == 0) return false;
        if (same_tuple(tuple, entry, width)) return true;
    }
}

void NoveltyTable::TupleSet::grow() {
    // Doubling from 64 keeps the capacity a power of two. The 33rd tuple is the first to outgrow
    // 64 entries.
    const std::size_t capacity = entries.empty() ? 64 : 2 * (entries.size() / width);
    std::vector<std::uint32_t> old = std::exchange(entries, std::vector<std::uint32_t>(capacity * width, 0));
    const std::size_t mask = capacity - 1;
    for (std::size_t at = 0; at < old.size(); at += width) {
        const std::uint32_t* tuple = old.data() + at;
        if (tuple[0] == 0) continue;
        // Stored tuples are distinct, so a free entry is all that is sought.
        std::size_t i = hash_tuple(tuple, width) & mask;
        while (entries[i * width] != 0) i = (i + 1) & mask;
        std::copy(tuple, tuple + width, entries.data() + i * width);
    }
}

std::uint32_t NoveltyTable::find_piece(std::size_t position, Node* value) const {
    if (position >= pieces_.size()) return 0;
    for (const auto& [known, number] : pieces_[position]) {
        if (known == value) return number;
    }
    return 0;
}

std::uint32_t NoveltyTable::piece(std::size_t position, Node* value, bool make) {
    if (position >= pieces_.size()) pieces_.resize(position + 1);
    std::uint32_t number = find_piece(position, value);
    if (number != 0 || !make) return number;
    // The counter wraps to 0 once every 32-bit number is used, and 0 must not become a piece.
    if (next_piece_ == 0) throw InternalError("Too many distinct slot values for the novelty table");
    pieces_[position].emplace_back(value, next_piece_);
    return next_piece_++;
}

bool NoveltyTable::add(const std::vector<Node*>& values, std::size_t fixed, std::size_t k, std::size_t position,
                       Node* value) {
    const std::size_t n = values.size();
    // A tuple's fixed pieces are in every state: it is new exactly when its
    // changing pieces are, so tuples of every size from k - fixed up to k
    // stand for those of size k.
    std::size_t smallest = k > fixed ? k - fixed : 0;
    // A tuple holding the given piece has at least one piece, and add_size() subtracts one from
    // the size. For k = 2 and fixed = 1, the sizes are 1 and 2.
    if (value != nullptr && smallest == 0) smallest = 1;
    const std::size_t largest = std::min(k, n);
    if (value != nullptr && position >= n) return false;
    if (smallest > largest) return false;
    if (sets_.size() <= largest) {
        const std::size_t from = sets_.size();
        sets_.resize(largest + 1);
        for (std::size_t size = from; size <= largest; ++size) {
            sets_[size].width = size;
            sets_[size].dense_bits = dense_bits_;
        }
    }
    // The given piece alone: no other piece needs its number.
    if (value != nullptr && largest == 1) {
        const std::uint32_t number = piece(position, value, true);
        return sets_[1].insert(&number);
    }
    ids_.resize(n);
    for (std::size_t i = 0; i < n; ++i) ids_[i] = piece(i, value != nullptr && i == position ? value : values[i], true);
    bool fresh = false;
    for (std::size_t size = smallest; size <= largest; ++size) {
        // add_size() stands first so that a fresh tuple does not keep the larger sizes from being
        // entered.
        fresh = add_size(ids_, size, value != nullptr ? position : n) || fresh;
    }
    return fresh;
}

bool NoveltyTable::add_size(const std::vector<std::uint32_t>& ids, std::size_t size, std::size_t given) {
    const std::size_t n = ids.size();
    const bool has_given = given < n;
    const std::size_t m = has_given ? size - 1 : size;
    const std::size_t choices = has_given ? n - 1 : n;
    TupleSet& set = sets_[size];
    // The chosen positions skip the given one: choice c stands for
    // position c below it and c + 1 from it on.
    chosen_.resize(m);
    for (std::size_t i = 0; i < m; ++i) chosen_[i] = i;
    tuple_.resize(size);
    bool fresh = false;
    while (true) {
        std::size_t out = 0;
        bool placed = !has_given;
        for (std::size_t i = 0; i < m; ++i) {
            const std::size_t p = has_given && chosen_[i] >= given ? chosen_[i] + 1 : chosen_[i];
            // The given piece goes in at its place in position order, so that one combination
            // makes the same tuple whichever piece was given.
            if (!placed && p > given) {
                tuple_[out++] = ids[given];
                placed = true;
            }
            tuple_[out++] = ids[p];
        }
        if (!placed) tuple_[out++] = ids[given];
        if (set.insert(tuple_.data())) fresh = true;

        // The next combination in lexicographic order.
        std::size_t i = m;
        while (i > 0 && chosen_[i - 1] == choices - m + (i - 1)) --i;
        // Every choice is at its greatest, or m is 0 and the single tuple is done.
        if (i == 0) break;
        // With 4 choices and m = 2, (0, 3) is followed by (1, 2): the last choice is at its limit,
        // so the first rises and the last restarts just after it.
        ++chosen_[i - 1];
        for (std::size_t j = i; j < m; ++j) chosen_[j] = chosen_[j - 1] + 1;
    }
    return fresh;
}

std::size_t NoveltyTable::size() const {
    std::size_t total = 0;
    for (const TupleSet& set : sets_) total += set.width == 0 ? (set.found_empty ? 1 : 0) : set.count;
    return total;
}

bool NoveltyTable::contains(const std::vector<std::pair<std::size_t, Node*>>& pieces) const {
    if (pieces.size() >= sets_.size()) return false;
    std::vector<std::uint32_t> tuple;
    for (const auto& [position, value] : pieces) {
        const std::uint32_t number = find_piece(position, value);
        if (number == 0) return false;
        tuple.push_back(number);
    }
    return sets_[pieces.size()].contains(tuple.data());
}

void NoveltyTable::clear() {
    // Pieces and sets must go together: once numbering restarts, an old tuple would stand for
    // other values.
    pieces_.clear();
    next_piece_ = 1;
    sets_.clear();
}

}  // namespace velko::tsimple

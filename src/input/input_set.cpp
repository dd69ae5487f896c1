/*
 * Keeps the input list in two maps: a hash map from path to entry for lookups, and an ordered map
 * from (bucket, reversed insertion count) to path for Walk's fixed order. Store, Erase and Clear
 * change both maps together, which Walk relies on when it looks each ordered path up again.
 * WalkingBucket decodes keys through ForEachUtf16Unit, and BuildAcceptedExtensions lists the
 * catalogue's extensions in that same bucket order.
 */
#include "input/input_set.h"

#include <algorithm>
#include <limits>

#include "settings/format_catalogue.h"

namespace pictorix {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Appends the UTF-16 code units of `text`, decoding UTF-8 leniently: every byte that does not
// start a well-formed sequence stands for one U+FFFD.
template <typename Sink>
void ForEachUtf16Unit(std::string_view text, Sink sink) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      sink(static_cast<char16_t>(lead));
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      // The lead byte fixes the sequence length and the smallest code it may encode: "é" as C3 A9
      // gives length 2, code 0x03, then (0x03 << 6) | 0x29 = 0xE9.
      length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, minimum = 0x10000;
    }
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, values past U+10FFFF and encoded surrogates are refused. C0 80 decodes to 0,
    // below the minimum 0x80, so C0 gives one U+FFFD, and the lone 80, which starts nothing, gives
    // another.
    valid = valid && code >= minimum && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (!valid) {
      sink(kReplacement);
      ++i;
      continue;
    }
    // U+1F600 becomes 0xF600 after the subtraction, which gives the pair 0xD83D and 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      sink(static_cast<char16_t>(0xD800 + (code >> 10)));
      sink(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      sink(static_cast<char16_t>(code));
    }
    i += length;
  }
}

}  // namespace

uint32_t WalkingBucket(std::string_view key) {
  uint32_t h = 0;
  // For "ab": 97 * 65599 + 98 = 6363201, and 6363201 mod 512 = 65.
  ForEachUtf16Unit(key, [&h](char16_t unit) { h = h * 65599u + unit; });
  return h % 512u;
}

std::vector<std::string> BuildAcceptedExtensions() {
  std::string text;
  const auto& catalogue = InputFormatCatalogue();
  for (const std::string& group : OfferedInputFormats()) {
    // The catalogue's own walking order: bucket first, later rows before earlier ones.
    std::vector<size_t> rows;
    for (size_t row = 0; row < catalogue.size(); ++row) {
      if (catalogue[row].group == group) rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end(), [&](size_t a, size_t b) {
      const uint32_t bucketA = WalkingBucket(catalogue[a].extension);
      const uint32_t bucketB = WalkingBucket(catalogue[b].extension);
      return bucketA != bucketB ? bucketA < bucketB : a > b;
    });
    for (size_t row : rows) {
      text += catalogue[row].extension;
      text += ',';
    }
  }
  if (!text.empty() && text.back() == ',') text.pop_back();

  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    // When no comma is left, npos - start still takes the rest of the text.
    fields.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fields;
}

InputSet::InputSet() : acceptedExtensions(BuildAcceptedExtensions()) {}

const InputEntry* InputSet::Find(const std::string& path) const {
  auto it = entries_.find(path);
  return it == entries_.end() ? nullptr : &it->second.entry;
}

void InputSet::Store(const std::string& path, InputEntry entry) {
  auto it = entries_.find(path);
  if (it != entries_.end()) {
    it->second.entry = std::move(entry);
    return;
  }
  // Counting down from the largest value makes each later insertion sort before the earlier ones
  // of its bucket in the ascending map. Clear does not reset insertions_, so the order still holds
  // afterwards.
  const OrderKey order{WalkingBucket(path), std::numeric_limits<uint64_t>::max() - insertions_++};
  entries_.emplace(path, Slot{std::move(entry), order});
  order_.emplace(order, path);
}

bool InputSet::Erase(const std::string& path) {
  auto it = entries_.find(path);
  if (it == entries_.end()) return false;
  // The stored order key finds the ordered entry without a search by path.
  order_.erase(it->second.order);
  entries_.erase(it);
  return true;
}

void InputSet::Clear() {
  entries_.clear();
  order_.clear();
}

std::vector<InputSet::Item> InputSet::Walk() const {
  std::vector<Item> items;
  items.reserve(entries_.size());
  for (const auto& [order, path] : order_) items.push_back({path, entries_.at(path).entry});
  return items;
}

}  // namespace pictorix

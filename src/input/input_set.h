// The input list: the files the next conversion walks. Its walking order is part of what the
// user sees (it decides the "%n%" numbering of the output names), so it is reproduced exactly:
// 512 hash buckets in ascending order, newest entry first within a bucket.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pictorix {

struct InputEntry {
  bool added = false;     // set once the file was accepted
  std::string subfolder;  // folder relative to the import base folder, ending in "/", or empty
};

// The bucket (0..511) a key falls into: h = h * 65599 + c over the key's UTF-16 code units,
// wrapping in 32 bits, then h mod 512. Keys are UTF-8; a byte that is not valid UTF-8 counts
// as U+FFFD.
uint32_t WalkingBucket(std::string_view key);

// The lower-case input extensions the offered input formats bring, in catalogue walking order
// ("tif", "tiff" for this product). An empty result is one empty field, as for any comma list.
std::vector<std::string> BuildAcceptedExtensions();

class InputSet {
 public:
  struct Item {
    std::string path;
    InputEntry entry;
  };

  InputSet();

  // Keyed by the full path exactly as supplied, letter case included.
  const InputEntry* Find(const std::string& path) const;
  // A new key becomes the newest of its bucket; an existing key keeps its place.
  void Store(const std::string& path, InputEntry entry);
  bool Erase(const std::string& path);
  void Clear();

  size_t Size() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }

  // Every entry in walking order.
  std::vector<Item> Walk() const;

  // AcceptedInputExtensions; rebuilt by ResetWorkState, untouched by Clear.
  std::vector<std::string> acceptedExtensions;

 private:
  // Bucket ascending, then most recent insertion first.
  using OrderKey = std::pair<uint32_t, uint64_t>;
  struct Slot {
    InputEntry entry;
    OrderKey order;
  };

  std::unordered_map<std::string, Slot> entries_;
  std::map<OrderKey, std::string> order_;
  uint64_t insertions_ = 0;
};

}  // namespace pictorix

// Bytes shared by the copies of whatever holds them: a copy takes no memory of its own. The bytes
// never change in place through this class (a new value is assigned whole), so no holder sees
// another's change and reading them never copies them. A holder that edits its bytes (a GIF frame's
// pixels) derives from it and copies them first while they are shared (CopyToChange).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TSharedBytes {
public:
  TSharedBytes() = default;
  size_t size() const { return P ? P->size() : 0; }
  bool empty() const { return size() == 0; }
  const uint8_t* data() const { return P ? P->data() : nullptr; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size(); }
  uint8_t operator[](size_t i) const { return (*P)[i]; }
  void clear() { P.reset(); }
  void assign(const uint8_t* first, const uint8_t* last) { *this = std::vector<uint8_t>(first, last); }
  TSharedBytes& operator=(std::vector<uint8_t> bytes) {
    P = bytes.empty() ? nullptr : std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    return *this;
  }
  operator const std::vector<uint8_t>&() const {
    static const std::vector<uint8_t> none;
    return P ? *P : none;
  }
  friend bool operator==(const TSharedBytes& a, const TSharedBytes& b) {
    return a.P == b.P || static_cast<const std::vector<uint8_t>&>(a) == static_cast<const std::vector<uint8_t>&>(b);
  }
  friend bool operator==(const TSharedBytes& a, const std::vector<uint8_t>& b) {
    return static_cast<const std::vector<uint8_t>&>(a) == b;
  }
  // True when both hold one buffer (a copy of the other, or of a third).
  bool SharedWith(const TSharedBytes& other) const { return P == other.P; }

  // A look at the bytes that does not keep them: Lock gives them back while a holder keeps them,
  // no bytes once none does.
  class TWatch {
  public:
    TSharedBytes Lock() const {
      TSharedBytes b;
      b.P = W.lock();
      return b;
    }

  private:
    friend class TSharedBytes;
    std::weak_ptr<std::vector<uint8_t>> W;
  };
  TWatch Watch() const {
    TWatch w;
    w.W = P;
    return w;
  }

protected:
  // The bytes, the holder's own from now on: copied first while another holder shares them.
  std::vector<uint8_t>* CopyToChange() {
    if (P && P.use_count() > 1) P = std::make_shared<std::vector<uint8_t>>(*P);
    return P.get();
  }
  void Reset(size_t Count, uint8_t Value) { P = Count ? std::make_shared<std::vector<uint8_t>>(Count, Value) : nullptr; }

private:
  std::shared_ptr<std::vector<uint8_t>> P;
};

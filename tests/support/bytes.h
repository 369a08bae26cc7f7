// Byte buffers for hand-made test input files.
//
// Every font and DVI format tavrek reads stores numbers big-endian, so the
// writer here only knows big-endian.  The checked puts throw when a value does
// not fit, which catches mistakes in tests; use `be()` to write the low bytes
// of anything on purpose.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The option structs of these helpers are meant to be filled with designated
// initializers naming only the fields that matter, which GCC 12 reports under
// -Wextra; the report is noise for such code, so it is off where these
// headers are included.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

namespace tavrek::test {

using bytes = std::vector<std::uint8_t>;

// True when v fits in n bytes, as unsigned or as two's complement.
inline bool fits_unsigned(int n, std::int64_t v) { return v >= 0 && (n >= 8 || v < (std::int64_t{1} << (8 * n))); }
inline bool fits_signed(int n, std::int64_t v) {
    if (n >= 8) return true;
    const std::int64_t half = std::int64_t{1} << (8 * n - 1);
    return v >= -half && v < half;
}

class bytewriter {
public:
    bytewriter() = default;
    explicit bytewriter(bytes initial) : buf_(std::move(initial)) {}

    // Low n bytes of v, most significant first, no range check.
    bytewriter& be(int n, std::int64_t v) {
        if (n < 1 || n > 8) throw std::invalid_argument("be: width must be 1..8");
        for (int i = n - 1; i >= 0; --i) buf_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    bytewriter& u(int n, std::int64_t v) {
        if (!fits_unsigned(n, v)) throw std::out_of_range("bytewriter::u: value does not fit");
        return be(n, v);
    }
    bytewriter& s(int n, std::int64_t v) {
        if (!fits_signed(n, v)) throw std::out_of_range("bytewriter::s: value does not fit");
        return be(n, v);
    }
    bytewriter& u8(std::int64_t v) { return u(1, v); }
    bytewriter& u16(std::int64_t v) { return u(2, v); }
    bytewriter& u24(std::int64_t v) { return u(3, v); }
    bytewriter& u32(std::int64_t v) { return u(4, v); }
    bytewriter& s8(std::int64_t v) { return s(1, v); }
    bytewriter& s16(std::int64_t v) { return s(2, v); }
    bytewriter& s24(std::int64_t v) { return s(3, v); }
    bytewriter& s32(std::int64_t v) { return s(4, v); }

    bytewriter& raw(const bytes& b) {
        buf_.insert(buf_.end(), b.begin(), b.end());
        return *this;
    }
    bytewriter& raw(std::initializer_list<std::uint8_t> b) { return raw(bytes(b)); }
    bytewriter& str(std::string_view s) {
        buf_.insert(buf_.end(), s.begin(), s.end());
        return *this;
    }
    bytewriter& fill(std::size_t count, std::uint8_t value) {
        buf_.insert(buf_.end(), count, value);
        return *this;
    }

    // Overwrites n bytes at off with the low bytes of v (big-endian).
    bytewriter& patch(std::size_t off, int n, std::int64_t v) {
        if (off + static_cast<std::size_t>(n) > buf_.size()) throw std::out_of_range("patch past end");
        for (int i = 0; i < n; ++i) buf_[off + i] = static_cast<std::uint8_t>(v >> (8 * (n - 1 - i)));
        return *this;
    }

    std::size_t size() const { return buf_.size(); }
    const bytes& data() const& { return buf_; }
    bytes& data() & { return buf_; }
    bytes take() { return std::move(buf_); }

private:
    bytes buf_;
};

// Reads n bytes at off as an unsigned or signed big-endian number.
inline std::uint64_t get_u(const bytes& b, std::size_t off, int n) {
    if (off + static_cast<std::size_t>(n) > b.size()) throw std::out_of_range("get_u past end");
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | b[off + i];
    return v;
}
inline std::int64_t get_s(const bytes& b, std::size_t off, int n) {
    std::uint64_t v = get_u(b, off, n);
    if (n < 8 && (v >> (8 * n - 1)) != 0) v |= ~std::uint64_t{0} << (8 * n);
    return static_cast<std::int64_t>(v);
}

// Copies for malformed inputs: the first n bytes; one byte changed; bytes
// put in at an offset.
inline bytes truncated(const bytes& b, std::size_t n) {
    return bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(n, b.size())));
}
inline bytes patched(bytes b, std::size_t off, std::uint8_t value) {
    b.at(off) = value;
    return b;
}
inline bytes patched(bytes b, std::size_t off, int n, std::int64_t value) {
    bytewriter w(std::move(b));
    w.patch(off, n, value);
    return w.take();
}
inline bytes inserted(bytes b, std::size_t off, const bytes& what) {
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(off), what.begin(), what.end());
    return b;
}

inline void write_file(const std::filesystem::path& p, const bytes& b) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + p.string());
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    if (!f) throw std::runtime_error("write failed: " + p.string());
}
inline void write_file(const std::filesystem::path& p, std::string_view text) {
    write_file(p, bytes(text.begin(), text.end()));
}
inline bytes read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + p.string());
    return bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
inline std::string read_text(const std::filesystem::path& p) {
    bytes b = read_file(p);
    return std::string(b.begin(), b.end());
}

}  // namespace tavrek::test

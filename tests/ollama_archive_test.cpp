/*
 * Tests archive unpacking, the lookup in a checksum list and the hash of a file, all with real
 * files in temporary folders. Archives are built in memory, written to disk and handed to the
 * unpacker as an open descriptor; the checks then read the resulting folder tree back. The
 * destination lies two levels below the temporary folder, so an entry that climbs one or two
 * folders out of it still lands where the tests look. Refusals are compared by the start of their
 * Turkish message, which makes those texts part of what is tested.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "archive_fixture.hpp"
#include "commands/ollama_install.hpp"

namespace fs = std::filesystem;
using morvane::ollama::InstallLimits;
using test_support::bytes_below;
using test_support::Entry;
using test_support::TempDir;
using test_support::make_archive;
using test_support::noise;
using test_support::read_file;
using test_support::roomy;
using test_support::tree;

namespace {

// The archive is kept outside out/dest, so the destination holds nothing but what was unpacked.
// The descriptor belongs to this helper, which closes it whether or not unpacking succeeded.
morvane::Result<void> unpack_into(const TempDir& tmp, const std::string& bytes, const InstallLimits& limits = {}) {
  fs::create_directories(tmp.path / "out" / "dest");
  const fs::path file = tmp.path / "archive";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is opened for reading.
  std::ofstream(file, std::ios::binary) << bytes;
  int fd = ::open(file.c_str(), O_RDONLY);
  auto r = morvane::ollama::unpack_archive(fd, tmp.path / "out" / "dest", limits);
  ::close(fd);
  return r;
}

TEST(OllamaArchive, UnpacksAGoodArchiveInBothCompressions) {
  for (const char* filter : {"gzip", "zstd"}) {
    TempDir tmp;
    // A symlink target counts from the link's own folder: ../libggml.so.1 in lib/ollama/cuda means
    // lib/ollama/libggml.so.1. A hard link target counts from the archive root. The folders lib,
    // lib/ollama and lib/ollama/cuda have no entries of their own, so they must be made on the
    // way.
    auto r = unpack_into(tmp, make_archive({{"./", 'd'},
                                            {"./bin", 'd', "", 0755},
                                            {"./bin/ollama", 'f', "#!/bin/sh\n", 04755},
                                            {"./lib/ollama/libggml.so.1", 'f', "elf", 0644},
                                            {"./lib/ollama/libggml.so", 'l', "libggml.so.1"},
                                            {"./lib/ollama/cuda/libx.so", 'l', "../libggml.so.1"},
                                            {"./lib/ollama/again.so.1", 'h', "lib/ollama/libggml.so.1"}},
                                           filter));
    ASSERT_TRUE(r.ok()) << filter << ": " << r.error();
    const fs::path d = tmp.path / "out" / "dest";
    EXPECT_EQ(read_file(d / "bin/ollama"), "#!/bin/sh\n") << filter;
    struct stat st{};
    ASSERT_EQ(::stat((d / "bin/ollama").c_str(), &st), 0);
    // The mask 07777 keeps the set-id bits in the comparison; with 0777 a file left at 04755 would
    // pass as 0755.
    EXPECT_EQ(st.st_mode & 07777, 0755) << filter << ": the set-id bit is dropped, the execute bits stay";
    EXPECT_EQ(fs::read_symlink(d / "lib/ollama/libggml.so"), "libggml.so.1");
    // Reading through the link follows it, so this fails if the target text is right but leads
    // nowhere.
    EXPECT_EQ(read_file(d / "lib/ollama/cuda/libx.so"), "elf");
    EXPECT_EQ(read_file(d / "lib/ollama/again.so.1"), "elf");
    EXPECT_EQ(tree(tmp.path / "out").front(), "dest");
  }
}

TEST(OllamaArchive, RefusesEntriesThatLeaveTheFolderAndWritesNothingOutside) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;  // "@" in a path or target stands for the test's folder
    // The message up to the colon, or with the entry's path where an archive holds several links
    // and the test must show which of them was refused.
    std::string error;
  };
  // Worked through for the two climbing links: read as text, s/../../evil in a/b is a/evil, inside
  // the root. But a/b/s leads to the root itself, so the same target really ends two folders above
  // it. The hard link case is alike: ../.. is harmless in a/b, but under the name h in the root it
  // points outside.
  const Case cases[] = {
      {"absolute path", {{"@/out/evil", 'f', "x"}}, "arşivde güvensiz yol"},
      {"parent folder", {{"../evil", 'f', "x"}}, "arşivde güvensiz yol"},
      {"parent folder deeper in", {{"bin/../../evil", 'f', "x"}}, "arşivde güvensiz yol"},
      {"link to a parent folder, then a file through it", {{"up", 'l', ".."}, {"up/evil", 'f', "x"}},
       "arşivde klasör dışına çıkan bağlantı"},
      {"link to an absolute folder", {{"abs", 'l', "@/out"}, {"abs/evil", 'f', "x"}},
       "arşivde klasör dışına çıkan bağlantı"},
      {"link climbing from a subfolder", {{"a/b/l", 'l', "../../../evil"}}, "arşivde klasör dışına çıkan bağlantı"},
      {"hard link to a file outside", {{"h", 'h', "../evil"}}, "arşivde klasör dışına çıkan bağlantı"},
      // Each text reads as inside; through the first link the second lands two folders above the root.
      {"a link that climbs through another link",
       {{"a/b/s", 'l', "../.."}, {"a/b/t", 'l', "s/../../evil"}},
       "arşivde klasör dışına çıkan bağlantı: a/b/t"},
      {"the same with the link it climbs through made after it",
       {{"a/b/t", 'l', "s/../../evil"}, {"a/b/s", 'l', "../.."}},
       "arşivde klasör dışına çıkan bağlantı: a/b/t"},
      {"a hard link that moves a link to another folder",
       {{"a/b/s", 'l', "../.."}, {"h", 'h', "a/b/s"}},
       "arşivde klasör dışına çıkan bağlantı: h"},
      {"a file through a link that stays inside", {{"in", 'd'}, {"l", 'l', "in"}, {"l/f", 'f', "x"}}, "arşiv açılamadı: l/f"},
      {"special file", {{"fifo", 'p'}}, "arşivde desteklenmeyen girdi"},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    // The cases are constant and shared, while the folder that replaces "@" exists only once this
    // round's TempDir does, hence a copy.
    std::vector<Entry> entries = c.entries;
    for (auto& e : entries) {
      if (auto at = e.path.find('@'); at != std::string::npos) e.path.replace(at, 1, tmp.path.string());
      if (auto at = e.data.find('@'); at != std::string::npos) e.data.replace(at, 1, tmp.path.string());
    }
    auto r = unpack_into(tmp, make_archive(entries));
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_TRUE(r.error().starts_with(c.error)) << c.what << ": " << r.error();
    // Outside the destination there is nothing but the archive and the destination itself.
    EXPECT_EQ(tree(tmp.path, "out/dest"), (std::vector<std::string>{"archive", "out", "out/dest"})) << c.what;
  }
}

// Every case starts from the roomy limits and narrows a single field, so the expected message
// belongs to that field.
TEST(OllamaArchive, RefusesArchivesThatUnpackPastTheLimits) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::function<void(InstallLimits&)> limit;
    std::string error;
  };
  // Numbers behind the cases: two files of 2000 bytes each pass 3000 alone but not together; 512
  // KiB of zeros would need a compressed archive of over 26 KB to stay within a ratio of 20;
  // a/b/c/d/e/f is one entry but makes five folders and a file, six against a cap of 4. A reserve
  // of 2^62 bytes is more than a real disk has free.
  const Case cases[] = {
      {"files together larger than the cap",
       {{"bin/ollama", 'f', noise(2000)}, {"lib/ollama/a.so", 'f', noise(2000)}},
       [](InstallLimits& l) { l.max_unpacked_bytes = 3000; },
       "arşiv açılınca çok büyük: 3000 bayt sınırını aşıyor"},
      {"a run of zeros far beyond the ratio",
       {{"bin/ollama", 'f', std::string(512 * 1024, '\0')}},
       [](InstallLimits& l) { l.max_unpacked_ratio = 20; },
       "arşiv açılınca çok büyük: boyutunun 20 katını aşıyor"},
      {"more entries than the cap",
       {{"a", 'f', "1"}, {"b", 'f', "2"}, {"c", 'f', "3"}, {"d", 'f', "4"}, {"e", 'f', "5"}},
       [](InstallLimits& l) { l.max_entries = 4; },
       "arşivde çok fazla girdi: en çok 4"},
      {"one entry whose path makes many folders",
       {{"a/b/c/d/e/f", 'f', "x"}},
       [](InstallLimits& l) { l.max_entries = 4; },
       "arşivde çok fazla girdi: en çok 4"},
      {"less free space than the reserve",
       {{"bin/ollama", 'f', "x"}},
       [](InstallLimits& l) { l.disk_reserve_bytes = std::uint64_t{1} << 62; },
       "diskte yeterli yer yok: "},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    InstallLimits limits = roomy();
    c.limit(limits);
    auto r = unpack_into(tmp, make_archive(c.entries), limits);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_TRUE(r.error().starts_with(c.error)) << c.what << ": " << r.error();
    // A refused archive may leave part of its files behind, but with a cap of 3000 no more than
    // 3000 of the 4000 bytes.
    EXPECT_LE(bytes_below(tmp.path / "out" / "dest"), limits.max_unpacked_bytes) << c.what << ": nothing written past the cap";
  }
}

TEST(OllamaArchive, AcceptsTheReleaseArchiveShapeAtItsLimits) {
  // Versioned library links as the release archive has them, a link to the
  // folder above, a hard link; every limit exactly met.
  const std::vector<Entry> entries = {{"bin/ollama", 'f', "#!/bin/sh\n", 0755},
                                      {"lib/ollama/libggml.so.1.2", 'f', "elf"},
                                      {"lib/ollama/libggml.so.1", 'l', "libggml.so.1.2"},
                                      {"lib/ollama/libggml.so", 'l', "libggml.so.1"},
                                      {"lib/ollama/cuda_v12/libggml-cuda.so", 'f', "cuda"},
                                      {"lib/ollama/cuda_v12/libggml.so", 'l', "../libggml.so"},
                                      {"lib/ollama/cuda_v12/again.so", 'h', "lib/ollama/cuda_v12/libggml-cuda.so"}};
  TempDir tmp;
  const std::string bytes = make_archive(entries);
  InstallLimits limits = roomy();
  // The sizes of the three regular files; the symlinks and the hard link must add nothing to the
  // sum.
  limits.max_unpacked_bytes = 10 + 3 + 4;
  limits.max_entries = entries.size() + 4;  // and the folders bin, lib, lib/ollama, lib/ollama/cuda_v12
  auto r = unpack_into(tmp, bytes, limits);
  ASSERT_TRUE(r.ok()) << r.error();
  const fs::path d = tmp.path / "out" / "dest";
  EXPECT_EQ(read_file(d / "lib/ollama/libggml.so"), "elf");
  EXPECT_EQ(read_file(d / "lib/ollama/cuda_v12/libggml.so"), "elf");
  EXPECT_EQ(read_file(d / "lib/ollama/cuda_v12/again.so"), "cuda");
  // Follows the chain of three links, ../libggml.so, libggml.so.1 and libggml.so.1.2, down to the
  // one real file.
  EXPECT_EQ(fs::canonical(d / "lib/ollama/cuda_v12/libggml.so"), fs::canonical(d / "lib/ollama/libggml.so.1.2"));

  // One byte or one entry fewer is refused.
  for (auto fewer : {&InstallLimits::max_unpacked_bytes, &InstallLimits::max_entries}) {
    TempDir again;
    InstallLimits tight = limits;
    tight.*fewer -= 1;
    EXPECT_FALSE(unpack_into(again, bytes, tight).ok());
  }
}

TEST(OllamaArchive, ChecksumListing) {
  const std::string h(64, 'a');
  const std::string H(64, 'A');
  struct Case {
    std::string listing;
    // Expected in lower case even where the list has capitals; empty when no line has both the
    // exact name and 64 hex digits.
    std::optional<std::string> found;
  };
  // The refused lines each miss by one thing: a longer name ending in .sig, 63 digits instead of
  // 64, or g, which is no hex digit. The accepted ones vary the folder before the name, the "*" of
  // binary mode, the line ending and a missing last newline.
  const Case cases[] = {
      {h + "  ./ollama-linux-amd64.tgz\n", h},
      {std::string(64, 'b') + "  ./ollama-darwin.tgz\n" + h + "  ollama-linux-amd64.tgz\n", h},
      {H + " *ollama-linux-amd64.tgz\r\n", h},
      {h + "  dist/ollama-linux-amd64.tgz", h},
      {h + "  ./ollama-linux-amd64.tgz.sig\n", std::nullopt},
      {h.substr(1) + "  ./ollama-linux-amd64.tgz\n", std::nullopt},
      {std::string(64, 'g') + "  ./ollama-linux-amd64.tgz\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(morvane::ollama::listed_checksum(c.listing, "ollama-linux-amd64.tgz"), c.found) << c.listing;
}

TEST(OllamaArchive, Sha256OfAFile) {
  TempDir tmp;
  std::ofstream(tmp.path / "abc") << "abc";
  int fd = ::open((tmp.path / "abc").c_str(), O_RDONLY);
  auto h = morvane::ollama::sha256_hex(fd);
  ::close(fd);
  ASSERT_TRUE(h.ok());
  // The published SHA-256 example for the three bytes abc; a newline in the file would change it.
  EXPECT_EQ(*h, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace

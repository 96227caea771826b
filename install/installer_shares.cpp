/*
 * Builds a tree from the listing's paths, each node holding the bytes of all files below it, then
 * walks it to cut the files into shares of about equal bytes given as top-anchored --include
 * patterns. The walk takes a folder whole while it fits the share being filled and opens it into
 * its children otherwise. It also builds innoextract command lines for one share and for a short
 * test of a few sized files, whose choice is made here too.
 */
#include "install/installer_shares.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/text_path.h"

namespace {

constexpr std::size_t kMostShares = 8;

// The listing as a tree, folders and files in the order they were listed.
struct Node {
  std::string path;  // "/app/Data" as first listed
  std::uint64_t bytes = 0;
  std::vector<std::unique_ptr<Node>> children;
  // Keyed by lowered name, so folders spelled in another letter case merge into the first node;
  // the map's pointers refer into children, which owns the nodes.
  std::map<std::string, Node*> byLoweredName;
};

// The separator of the listing's paths, which innoextract's patterns use
// too: "\\" where it runs on Windows, "/" elsewhere. A pattern that begins
// with it matches from the top.
char listedSeparator(const std::vector<InstallerListing::File>& files) {
  // The first path holding either separator decides; a listing with none gives '/'.
  for (const InstallerListing::File& f : files) {
    if (f.path.find('\\') != std::string::npos) return '\\';
    if (f.path.find('/') != std::string::npos) return '/';
  }
  return '/';
}

// Adds size to root and to every node on the path. "app/Data/x" of 10 bytes adds 10 to root,
// "/app", "/app/Data" and "/app/Data/x"; root's path is empty, so child paths begin with the
// separator.
void addFile(Node& root, const std::string& path, std::uint64_t size, char separator) {
  Node* at = &root;
  at->bytes += size;
  std::size_t start = 0;
  // Stops once start passes size; empty names from leading, doubled or trailing separators are
  // skipped, not made into nodes.
  while (start <= path.size()) {
    std::size_t end = path.find(separator, start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    Node*& child = at->byLoweredName[toLowerAscii(name)];
    if (!child) {
      at->children.push_back(std::make_unique<Node>());
      child = at->children.back().get();
      // The first spelling met names the node; later spellings only add bytes.
      child->path = at->path + separator + name;
    }
    at = child;
    at->bytes += size;
  }
}

struct Splitter {
  std::size_t count;
  std::uint64_t target;
  std::vector<std::vector<std::string>> shares;
  std::uint64_t filled = 0;  // bytes in the share being filled

  void take(const Node& node) {
    shares.back().push_back(node.path);
    filled += node.bytes;
    // A new share is opened only while fewer than count exist, so the last one never closes and
    // takes all the rest.
    if (filled >= target && shares.size() < count) {
      shares.emplace_back();
      filled = 0;
    }
  }
  void place(const Node& node) {
    // The last share takes all the rest, whole; a node that fits (or a
    // file, which cannot be split) goes into the share being filled.
    const bool last = shares.size() == count;
    // A folder fits with up to an eighth over target: with target 800 and filled 0, a 900-byte
    // folder goes whole, a 901-byte one is opened. A file has no children and is always taken
    // whole.
    if (last || node.children.empty() || filled + node.bytes <= target + target / 8) {
      take(node);
      return;
    }
    for (const std::unique_ptr<Node>& child : node.children) place(*child);
  }
};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::size_t shareCount(std::uint64_t bytes, unsigned cores, std::uint64_t minShareBytes) {
  std::size_t count = std::min<std::size_t>(cores == 0 ? 1 : cores, kMostShares);
  // Flooring bytes / minShareBytes, at least 1: 60 MiB over 16 MiB gives 3, and 2 cores cap it at
  // 2.
  if (minShareBytes > 0) count = std::min<std::size_t>(count, std::max<std::uint64_t>(1, bytes / minShareBytes));
  return std::max<std::size_t>(count, 1);
}

std::vector<std::vector<std::string>> splitIntoShares(const std::vector<InstallerListing::File>& files,
                                                     std::size_t count) {
  Node root;
  const char separator = listedSeparator(files);
  for (const InstallerListing::File& f : files) addFile(root, f.path, f.size, separator);
  Splitter splitter{std::max<std::size_t>(count, 1), 0, {}, 0};
  // The added 1 keeps target above zero: 450,010 bytes in 3 shares gives 150,004.
  splitter.target = root.bytes / splitter.count + 1;
  splitter.shares.emplace_back();
  for (const std::unique_ptr<Node>& child : root.children) splitter.place(*child);
  // A share opened after the last node, or one left over when there are fewer nodes than count, is
  // empty and dropped, so fewer than count may come back.
  std::erase_if(splitter.shares, [](const std::vector<std::string>& share) { return share.empty(); });
  return splitter.shares;
}

std::string innoextractShareCommand(const std::string& innoextract, const std::string& outputDir,
                                    const std::string& installer, const std::vector<std::string>& patterns) {
  std::string command = quoted(innoextract) + " --gog --silent --output-dir " + quoted(outputDir);
  for (const std::string& p : patterns) command += " --include " + quoted(p);
  return command + " " + quoted(installer);
}

SolidProbe solidProbe(const std::vector<InstallerListing::File>& files) {
  SolidProbe probe;
  std::vector<std::size_t> sized;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].size > 0) sized.push_back(i);
  }
  if (sized.size() < 2) return probe;
  // Positions last, three quarters and half among the files with bytes; 7 sized files give 6, 5
  // and 3, and 2 give 1 three times, which the duplicate check reduces to one.
  for (const std::size_t at : {sized.size() - 1, sized.size() * 3 / 4, sized.size() / 2}) {
    const InstallerListing::File& f = files[sized[at]];
    // The leading separator anchors the pattern at the top of the installer's tree.
    const std::string pattern = listedSeparator(files) + f.path;
    if (std::find(probe.patterns.begin(), probe.patterns.end(), pattern) != probe.patterns.end()) continue;
    probe.patterns.push_back(pattern);
    probe.bytes += f.size;
  }
  return probe;
}

std::string innoextractProbeCommand(const std::string& innoextract, const std::string& installer,
                                    const std::vector<std::string>& patterns) {
  // --test decodes the chosen files without writing them out.
  std::string command = quoted(innoextract) + " --test --gog --silent";
  for (const std::string& p : patterns) command += " --include " + quoted(p);
  return command + " " + quoted(installer);
}

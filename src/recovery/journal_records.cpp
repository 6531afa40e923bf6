#include "recovery/journal_records.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

namespace quellmark {

namespace {

constexpr std::array<std::string_view, 8> kPropertyNames = {
    "priority_class",         "power_throttling", "affinity",     "cpu_sets",
    "dynamic_priority_boost", "io_priority",      "gpu_priority", "memory_priority"};
constexpr std::array<std::string_view, 8> kPropertyTags = {"priority_class",
                                                           "power_throttling",
                                                           "affinity",
                                                           "cpu_sets",
                                                           "dynamic_priority_boost_disabled",
                                                           "io_priority",
                                                           "gpu_priority",
                                                           "memory_priority"};
constexpr std::array<std::string_view, 5> kTargetTags = {
    "process", "thread_priority", "thread_suspension", "power_plan", "suspended_job"};
constexpr std::array<std::string_view, 7> kCommandTags = {"begin",
                                                          "commit",
                                                          "cancel",
                                                          "forget_process",
                                                          "forget_thread_priority",
                                                          "forget_thread_suspension",
                                                          "forget_job"};
constexpr std::size_t kMaxDepth = 128;

// ---- writer ----

void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

template <class N>
void append_number(std::string& out, N value) {
  out += std::to_string(value);
}

void append_key(std::string& out, std::string_view key) {
  out.push_back(',');
  append_string(out, key);
  out.push_back(':');
}

void append_identity(std::string& out, const ProcessIdentity& identity) {
  out += "{\"id\":";
  append_number(out, identity.id);
  append_key(out, "creation_time");
  append_number(out, identity.creation_time);
  append_key(out, "executable_path");
  append_string(out, identity.executable_path);
  out.push_back('}');
}

void append_value(std::string& out, const ProcessValue& value) {
  out += "{\"property\":";
  append_string(out, process_property_wire_tag(value.property()));
  out += ",\"value\":";
  std::visit(
      [&out](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, ProcessValue::PowerThrottling>) {
          out += "{\"version\":";
          append_number(out, v.version);
          append_key(out, "control_mask");
          append_number(out, v.control_mask);
          append_key(out, "state_mask");
          append_number(out, v.state_mask);
          out.push_back('}');
        } else if constexpr (std::is_same_v<V, ProcessValue::CpuSets>) {
          out.push_back('[');
          for (std::size_t i = 0; i < v.value.size(); ++i) {
            if (i > 0) out.push_back(',');
            append_number(out, v.value[i]);
          }
          out.push_back(']');
        } else if constexpr (std::is_same_v<V, ProcessValue::DynamicPriorityBoost>) {
          out += v.value ? "true" : "false";
        } else {
          append_number(out, v.value);
        }
      },
      value.value);
  out.push_back('}');
}

void append_thread_fields(std::string& out, const ProcessIdentity& process, std::uint32_t thread,
                          std::uint64_t thread_time) {
  append_key(out, "process");
  append_identity(out, process);
  append_key(out, "thread_id");
  append_number(out, thread);
  append_key(out, "thread_creation_time");
  append_number(out, thread_time);
}

void append_entry(std::string& out, const RecoveryEntry& entry) {
  out += "{\"target\":";
  append_string(out, kTargetTags[entry.value.index()]);
  std::visit(
      [&out](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, RecoveryEntry::Process>) {
          append_key(out, "identity");
          append_identity(out, e.identity);
          append_key(out, "original");
          append_value(out, e.original);
          append_key(out, "expected");
          append_value(out, e.expected);
        } else if constexpr (std::is_same_v<E, RecoveryEntry::ThreadPriority>) {
          append_thread_fields(out, e.process, e.thread_id, e.thread_creation_time);
          append_key(out, "original");
          append_number(out, e.original);
          append_key(out, "expected");
          append_number(out, e.expected);
        } else if constexpr (std::is_same_v<E, RecoveryEntry::ThreadSuspension>) {
          append_thread_fields(out, e.process, e.thread_id, e.thread_creation_time);
          append_key(out, "original_suspend_count");
          append_number(out, e.original_suspend_count);
          append_key(out, "expected_suspend_count");
          append_number(out, e.expected_suspend_count);
        } else if constexpr (std::is_same_v<E, RecoveryEntry::PowerPlan>) {
          append_key(out, "original_guid");
          append_string(out, e.original_guid);
          append_key(out, "expected_guid");
          append_string(out, e.expected_guid);
        } else {
          append_key(out, "name");
          append_string(out, e.name);
          append_key(out, "process");
          append_identity(out, e.process);
        }
      },
      entry.value);
  out.push_back('}');
}

template <class C>
void append_thread_command(std::string& out, const C& c) {
  append_key(out, "process_id");
  append_number(out, c.process_id);
  append_key(out, "process_creation_time");
  append_number(out, c.process_creation_time);
  append_key(out, "thread_id");
  append_number(out, c.thread_id);
  append_key(out, "thread_creation_time");
  append_number(out, c.thread_creation_time);
}

// ---- reader: a small tree of our own, so duplicates, unknown members and exact 64-bit integers
// survive parsing ----

struct Node {
  enum class Kind { Null, Bool, Negative, Unsigned, Float, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t negative = 0;
  std::uint64_t unsigned_value = 0;
  std::string text;  // string content, or a float's literal
  std::vector<Node> items;
  std::vector<std::pair<std::string, Node>> members;
  std::string pending_key;
};

class TreeBuilder {
 public:
  using json = nlohmann::json;

  bool null() { return add(Node{}); }
  bool boolean(bool value) {
    Node n;
    n.kind = Node::Kind::Bool;
    n.boolean = value;
    return add(std::move(n));
  }
  bool number_integer(json::number_integer_t value) {
    Node n;
    if (value < 0) {
      n.kind = Node::Kind::Negative;
      n.negative = value;
    } else {
      n.kind = Node::Kind::Unsigned;
      n.unsigned_value = static_cast<std::uint64_t>(value);
    }
    return add(std::move(n));
  }
  bool number_unsigned(json::number_unsigned_t value) {
    Node n;
    n.kind = Node::Kind::Unsigned;
    n.unsigned_value = value;
    return add(std::move(n));
  }
  bool number_float(json::number_float_t, const json::string_t& literal) {
    Node n;
    n.kind = Node::Kind::Float;
    n.text = literal;
    return add(std::move(n));
  }
  bool string(json::string_t& value) {
    Node n;
    n.kind = Node::Kind::String;
    n.text = std::move(value);
    return add(std::move(n));
  }
  bool binary(json::binary_t&) { return add(Node{}); }
  bool start_object(std::size_t) { return open(Node::Kind::Object); }
  bool key(json::string_t& name) {
    stack_.back().pending_key = std::move(name);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Node::Kind::Array); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    if (done_) {
      error_ = "trailing characters";
    } else {
      std::string what = error.what();
      // Drop the library's "[json.exception.parse_error.101] " prefix.
      if (const auto end = what.find("] "); what.starts_with("[json.") && end != std::string::npos)
        what.erase(0, end + 2);
      error_ = std::move(what);
    }
    return false;
  }

  const std::optional<std::string>& error() const { return error_; }
  Node take_root() { return std::move(root_); }

 private:
  bool open(Node::Kind kind) {
    if (stack_.size() >= kMaxDepth) {
      error_ = "recursion limit exceeded";
      return false;
    }
    Node n;
    n.kind = kind;
    stack_.push_back(std::move(n));
    return true;
  }
  bool close() {
    Node n = std::move(stack_.back());
    stack_.pop_back();
    return add(std::move(n));
  }
  bool add(Node n) {
    if (stack_.empty()) {
      root_ = std::move(n);
      done_ = true;
    } else if (stack_.back().kind == Node::Kind::Array) {
      stack_.back().items.push_back(std::move(n));
    } else {
      stack_.back().members.emplace_back(std::move(stack_.back().pending_key), std::move(n));
    }
    return true;
  }

  std::vector<Node> stack_;
  Node root_;
  bool done_ = false;
  std::optional<std::string> error_;
};

std::string describe(const Node& node) {
  switch (node.kind) {
    case Node::Kind::Null:
      return "null";
    case Node::Kind::Bool:
      return node.boolean ? "boolean `true`" : "boolean `false`";
    case Node::Kind::Negative:
      return "integer `" + std::to_string(node.negative) + "`";
    case Node::Kind::Unsigned:
      return "integer `" + std::to_string(node.unsigned_value) + "`";
    case Node::Kind::Float:
      return "floating point `" + node.text + "`";
    case Node::Kind::String:
      return "string \"" + node.text + "\"";
    case Node::Kind::Array:
      return "sequence";
    case Node::Kind::Object:
      return "map";
  }
  return "value";
}

Err<Failure> invalid_type(const Node& node, std::string_view expected) {
  return fail("invalid type: " + describe(node) + ", expected " + std::string(expected));
}

template <class N>
Result<N> read_integer(const Node& node, std::string_view expected) {
  const auto out_of_range = [&](const std::string& literal) {
    return fail("invalid value: integer `" + literal + "`, expected " + std::string(expected));
  };
  switch (node.kind) {
    case Node::Kind::Unsigned:
      if (node.unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<N>::max()))
        return out_of_range(std::to_string(node.unsigned_value));
      return static_cast<N>(node.unsigned_value);
    case Node::Kind::Negative:
      if constexpr (std::is_signed_v<N>) {
        if (node.negative >= std::numeric_limits<N>::min()) return static_cast<N>(node.negative);
      }
      return out_of_range(std::to_string(node.negative));
    case Node::Kind::Float:
      // An integer literal beyond 64 bits reaches us as a float; it is out of range, not a
      // fraction.
      if (node.text.find_first_of(".eE") == std::string::npos) return out_of_range(node.text);
      return invalid_type(node, expected);
    default:
      return invalid_type(node, expected);
  }
}

Result<bool> read_bool(const Node& node) {
  if (node.kind != Node::Kind::Bool) return invalid_type(node, "a boolean");
  return node.boolean;
}

Result<std::string> read_text(const Node& node) {
  if (node.kind != Node::Kind::String) return invalid_type(node, "a string");
  return node.text;
}

template <std::size_t N>
std::string expected_one_of(const std::array<std::string_view, N>& tags) {
  std::string text = "one of ";
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) text += ", ";
    text += "`" + std::string(tags[i]) + "`";
  }
  return text;
}

// The members of one object, looked up by name with the duplicate and missing-member rules.
class Members {
 public:
  explicit Members(const Node& object) : object_(object) {}

  // Fails on the first member, in line order, whose name is one of `names` and occurs again.
  Result<void> check_duplicates(std::initializer_list<std::string_view> names) const {
    std::vector<std::string_view> seen;
    for (const auto& [name, value] : object_.members) {
      bool known = false;
      for (const auto n : names)
        known = known || n == name;
      if (!known) continue;
      for (const auto s : seen)
        if (s == name) return fail("duplicate field `" + name + "`");
      seen.push_back(name);
    }
    return {};
  }

  const Node* find(std::string_view name) const {
    for (const auto& [n, value] : object_.members)
      if (n == name) return &value;
    return nullptr;
  }

  Result<const Node*> required(std::string_view name) const {
    if (const Node* node = find(name)) return node;
    return fail("missing field `" + std::string(name) + "`");
  }

 private:
  const Node& object_;
};

// Reads a tag member: present, a string and one of `tags`; yields the variant index.
template <std::size_t N>
Result<std::size_t> read_tag(const Members& members, std::string_view tag_name,
                             const std::array<std::string_view, N>& tags) {
  auto node = members.required(tag_name);
  if (!node) return Err<Failure>{node.error()};
  if ((*node)->kind != Node::Kind::String) return invalid_type(**node, "variant identifier");
  for (std::size_t i = 0; i < N; ++i)
    if (tags[i] == (*node)->text) return i;
  return fail("unknown variant `" + (*node)->text + "`, expected " + expected_one_of(tags));
}

#define QM_TRY_ASSIGN(target, expression)                             \
  auto target##_result = (expression);                                \
  if (!target##_result) return Err<Failure>{target##_result.error()}; \
  auto target = std::move(*target##_result)

#define QM_TRY(expression)                                          \
  do {                                                              \
    auto qm_try_result = (expression);                              \
    if (!qm_try_result) return Err<Failure>{qm_try_result.error()}; \
  } while (false)

Result<const Node*> object_of(const Node& node, std::string_view expected) {
  if (node.kind != Node::Kind::Object) return invalid_type(node, expected);
  return &node;
}

template <class N>
Result<N> integer_member(const Members& members, std::string_view name, std::string_view expected) {
  QM_TRY_ASSIGN(node, members.required(name));
  return read_integer<N>(*node, expected);
}

Result<ProcessIdentity> read_identity(const Node& node) {
  QM_TRY_ASSIGN(object, object_of(node, "struct ProcessIdentity"));
  const Members members(*object);
  QM_TRY(members.check_duplicates({"id", "creation_time", "executable_path"}));
  QM_TRY_ASSIGN(id_node, members.required("id"));
  QM_TRY_ASSIGN(time_node, members.required("creation_time"));
  QM_TRY_ASSIGN(path_node, members.required("executable_path"));
  ProcessIdentity identity;
  QM_TRY_ASSIGN(id, read_integer<std::uint32_t>(*id_node, "u32"));
  QM_TRY_ASSIGN(time, read_integer<std::uint64_t>(*time_node, "u64"));
  QM_TRY_ASSIGN(path, read_text(*path_node));
  identity.id = id;
  identity.creation_time = time;
  identity.executable_path = std::move(path);
  return identity;
}

Result<ProcessValue> read_value(const Node& node) {
  QM_TRY_ASSIGN(object, object_of(node, "adjacently tagged enum ProcessValue"));
  const Members members(*object);
  QM_TRY(members.check_duplicates({"property", "value"}));
  QM_TRY_ASSIGN(kind, read_tag(members, "property", kPropertyTags));
  QM_TRY_ASSIGN(payload, members.required("value"));
  const Node& v = *payload;
  switch (static_cast<ProcessProperty>(kind)) {
    case ProcessProperty::priority_class: {
      QM_TRY_ASSIGN(n, read_integer<std::uint32_t>(v, "u32"));
      return ProcessValue{ProcessValue::PriorityClass{n}};
    }
    case ProcessProperty::power_throttling: {
      QM_TRY_ASSIGN(inner, object_of(v, "struct variant ProcessValue::PowerThrottling"));
      const Members fields(*inner);
      QM_TRY(fields.check_duplicates({"version", "control_mask", "state_mask"}));
      QM_TRY_ASSIGN(version_node, fields.required("version"));
      QM_TRY_ASSIGN(control_node, fields.required("control_mask"));
      QM_TRY_ASSIGN(state_node, fields.required("state_mask"));
      QM_TRY_ASSIGN(version, read_integer<std::uint32_t>(*version_node, "u32"));
      QM_TRY_ASSIGN(control, read_integer<std::uint32_t>(*control_node, "u32"));
      QM_TRY_ASSIGN(state, read_integer<std::uint32_t>(*state_node, "u32"));
      return ProcessValue{ProcessValue::PowerThrottling{version, control, state}};
    }
    case ProcessProperty::affinity: {
      QM_TRY_ASSIGN(n, read_integer<std::uint64_t>(v, "u64"));
      return ProcessValue{ProcessValue::Affinity{n}};
    }
    case ProcessProperty::cpu_sets: {
      if (v.kind != Node::Kind::Array) return invalid_type(v, "a sequence");
      ProcessValue::CpuSets sets;
      for (const Node& item : v.items) {
        QM_TRY_ASSIGN(n, read_integer<std::uint32_t>(item, "u32"));
        sets.value.push_back(n);
      }
      return ProcessValue{std::move(sets)};
    }
    case ProcessProperty::dynamic_priority_boost: {
      QM_TRY_ASSIGN(b, read_bool(v));
      return ProcessValue{ProcessValue::DynamicPriorityBoost{b}};
    }
    case ProcessProperty::io_priority: {
      QM_TRY_ASSIGN(n, read_integer<std::uint32_t>(v, "u32"));
      return ProcessValue{ProcessValue::IoPriority{n}};
    }
    case ProcessProperty::gpu_priority: {
      QM_TRY_ASSIGN(n, read_integer<std::uint32_t>(v, "u32"));
      return ProcessValue{ProcessValue::GpuPriority{n}};
    }
    case ProcessProperty::memory_priority: {
      QM_TRY_ASSIGN(n, read_integer<std::uint32_t>(v, "u32"));
      return ProcessValue{ProcessValue::MemoryPriority{n}};
    }
  }
  return fail("unknown process property");
}

struct ThreadFields {
  ProcessIdentity process;
  std::uint32_t thread_id = 0;
  std::uint64_t thread_creation_time = 0;
};

Result<ThreadFields> read_thread_fields(const Members& members) {
  QM_TRY_ASSIGN(process_node, members.required("process"));
  QM_TRY_ASSIGN(thread_node, members.required("thread_id"));
  QM_TRY_ASSIGN(time_node, members.required("thread_creation_time"));
  ThreadFields fields;
  QM_TRY_ASSIGN(process, read_identity(*process_node));
  QM_TRY_ASSIGN(thread, read_integer<std::uint32_t>(*thread_node, "u32"));
  QM_TRY_ASSIGN(time, read_integer<std::uint64_t>(*time_node, "u64"));
  fields.process = std::move(process);
  fields.thread_id = thread;
  fields.thread_creation_time = time;
  return fields;
}

Result<RecoveryEntry> read_entry(const Node& node) {
  QM_TRY_ASSIGN(object, object_of(node, "internally tagged enum RecoveryEntry"));
  const Members members(*object);
  QM_TRY(members.check_duplicates({"target"}));
  QM_TRY_ASSIGN(kind, read_tag(members, "target", kTargetTags));
  switch (kind) {
    case 0: {
      QM_TRY(members.check_duplicates({"identity", "original", "expected"}));
      QM_TRY_ASSIGN(identity_node, members.required("identity"));
      QM_TRY_ASSIGN(original_node, members.required("original"));
      QM_TRY_ASSIGN(expected_node, members.required("expected"));
      QM_TRY_ASSIGN(identity, read_identity(*identity_node));
      QM_TRY_ASSIGN(original, read_value(*original_node));
      QM_TRY_ASSIGN(expected, read_value(*expected_node));
      return RecoveryEntry{
          RecoveryEntry::Process{std::move(identity), std::move(original), std::move(expected)}};
    }
    case 1: {
      QM_TRY(members.check_duplicates(
          {"process", "thread_id", "thread_creation_time", "original", "expected"}));
      QM_TRY_ASSIGN(fields, read_thread_fields(members));
      QM_TRY_ASSIGN(original, integer_member<std::int32_t>(members, "original", "i32"));
      QM_TRY_ASSIGN(expected, integer_member<std::int32_t>(members, "expected", "i32"));
      return RecoveryEntry{
          RecoveryEntry::ThreadPriority{std::move(fields.process), fields.thread_id,
                                        fields.thread_creation_time, original, expected}};
    }
    case 2: {
      QM_TRY(members.check_duplicates({"process", "thread_id", "thread_creation_time",
                                       "original_suspend_count", "expected_suspend_count"}));
      QM_TRY_ASSIGN(fields, read_thread_fields(members));
      QM_TRY_ASSIGN(original,
                    integer_member<std::uint16_t>(members, "original_suspend_count", "u16"));
      QM_TRY_ASSIGN(expected,
                    integer_member<std::uint16_t>(members, "expected_suspend_count", "u16"));
      return RecoveryEntry{
          RecoveryEntry::ThreadSuspension{std::move(fields.process), fields.thread_id,
                                          fields.thread_creation_time, original, expected}};
    }
    case 3: {
      QM_TRY(members.check_duplicates({"original_guid", "expected_guid"}));
      QM_TRY_ASSIGN(original_node, members.required("original_guid"));
      QM_TRY_ASSIGN(expected_node, members.required("expected_guid"));
      QM_TRY_ASSIGN(original, read_text(*original_node));
      QM_TRY_ASSIGN(expected, read_text(*expected_node));
      return RecoveryEntry{RecoveryEntry::PowerPlan{std::move(original), std::move(expected)}};
    }
    default: {
      QM_TRY(members.check_duplicates({"name", "process"}));
      QM_TRY_ASSIGN(name_node, members.required("name"));
      QM_TRY_ASSIGN(process_node, members.required("process"));
      QM_TRY_ASSIGN(name, read_text(*name_node));
      QM_TRY_ASSIGN(process, read_identity(*process_node));
      return RecoveryEntry{RecoveryEntry::SuspendedJob{std::move(name), std::move(process)}};
    }
  }
}

template <class C>
Result<C> read_thread_command(const Members& members) {
  QM_TRY(members.check_duplicates(
      {"process_id", "process_creation_time", "thread_id", "thread_creation_time"}));
  QM_TRY_ASSIGN(pid_node, members.required("process_id"));
  QM_TRY_ASSIGN(ptime_node, members.required("process_creation_time"));
  QM_TRY_ASSIGN(tid_node, members.required("thread_id"));
  QM_TRY_ASSIGN(ttime_node, members.required("thread_creation_time"));
  C command;
  QM_TRY_ASSIGN(pid, read_integer<std::uint32_t>(*pid_node, "u32"));
  QM_TRY_ASSIGN(ptime, read_integer<std::uint64_t>(*ptime_node, "u64"));
  QM_TRY_ASSIGN(tid, read_integer<std::uint32_t>(*tid_node, "u32"));
  QM_TRY_ASSIGN(ttime, read_integer<std::uint64_t>(*ttime_node, "u64"));
  command.process_id = pid;
  command.process_creation_time = ptime;
  command.thread_id = tid;
  command.thread_creation_time = ttime;
  return command;
}

Result<RecoveryCommand> read_command(const Node& node) {
  QM_TRY_ASSIGN(object, object_of(node, "internally tagged enum RecoveryCommand"));
  const Members members(*object);
  QM_TRY(members.check_duplicates({"command"}));
  QM_TRY_ASSIGN(kind, read_tag(members, "command", kCommandTags));
  switch (kind) {
    case 0: {
      QM_TRY(members.check_duplicates({"id", "entry"}));
      QM_TRY_ASSIGN(id, integer_member<std::uint64_t>(members, "id", "u64"));
      QM_TRY_ASSIGN(entry_node, members.required("entry"));
      QM_TRY_ASSIGN(entry, read_entry(*entry_node));
      return RecoveryCommand{RecoveryCommand::Begin{id, std::move(entry)}};
    }
    case 1:
    case 2: {
      QM_TRY(members.check_duplicates({"id"}));
      QM_TRY_ASSIGN(id, integer_member<std::uint64_t>(members, "id", "u64"));
      if (kind == 1) return RecoveryCommand{RecoveryCommand::Commit{id}};
      return RecoveryCommand{RecoveryCommand::Cancel{id}};
    }
    case 3: {
      QM_TRY(members.check_duplicates({"process_id", "creation_time", "value"}));
      QM_TRY_ASSIGN(pid, integer_member<std::uint32_t>(members, "process_id", "u32"));
      QM_TRY_ASSIGN(time, integer_member<std::uint64_t>(members, "creation_time", "u64"));
      QM_TRY_ASSIGN(value_node, members.required("value"));
      QM_TRY_ASSIGN(value, read_value(*value_node));
      return RecoveryCommand{RecoveryCommand::ForgetProcess{pid, time, std::move(value)}};
    }
    case 4: {
      QM_TRY_ASSIGN(c, read_thread_command<RecoveryCommand::ForgetThreadPriority>(members));
      return RecoveryCommand{c};
    }
    case 5: {
      QM_TRY_ASSIGN(c, read_thread_command<RecoveryCommand::ForgetThreadSuspension>(members));
      return RecoveryCommand{c};
    }
    default: {
      QM_TRY(members.check_duplicates({"name"}));
      QM_TRY_ASSIGN(name_node, members.required("name"));
      QM_TRY_ASSIGN(name, read_text(*name_node));
      return RecoveryCommand{RecoveryCommand::ForgetJob{std::move(name)}};
    }
  }
}

}  // namespace

std::string_view process_property_name(ProcessProperty property) {
  return kPropertyNames[static_cast<std::size_t>(property)];
}

std::vector<std::uint32_t> normalized_cpu_set_ids(std::vector<std::uint32_t> ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::string_view process_property_wire_tag(ProcessProperty property) {
  return kPropertyTags[static_cast<std::size_t>(property)];
}

Result<std::string> write_recovery_command(const RecoveryCommand& command) {
  std::string out;
  out.reserve(128);
  out += "{\"command\":";
  append_string(out, kCommandTags[command.value.index()]);
  std::visit(
      [&out](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, RecoveryCommand::Begin>) {
          append_key(out, "id");
          append_number(out, c.id);
          append_key(out, "entry");
          append_entry(out, c.entry);
        } else if constexpr (std::is_same_v<C, RecoveryCommand::Commit> ||
                             std::is_same_v<C, RecoveryCommand::Cancel>) {
          append_key(out, "id");
          append_number(out, c.id);
        } else if constexpr (std::is_same_v<C, RecoveryCommand::ForgetProcess>) {
          append_key(out, "process_id");
          append_number(out, c.process_id);
          append_key(out, "creation_time");
          append_number(out, c.creation_time);
          append_key(out, "value");
          append_value(out, c.value);
        } else if constexpr (std::is_same_v<C, RecoveryCommand::ForgetJob>) {
          append_key(out, "name");
          append_string(out, c.name);
        } else {
          append_thread_command(out, c);
        }
      },
      command.value);
  out.push_back('}');
  return out;
}

Result<RecoveryCommand> read_recovery_command(std::string_view line) {
  TreeBuilder builder;
  const bool parsed =
      nlohmann::json::sax_parse(line, &builder, nlohmann::json::input_format_t::json,
                                /*strict=*/true, /*ignore_comments=*/false);
  if (!parsed || builder.error()) return fail(builder.error().value_or("invalid JSON"));
  return read_command(builder.take_root());
}

}  // namespace quellmark

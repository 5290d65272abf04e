#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "varo_actions/encoded_action.hpp"
#include "varo_actions/error.hpp"
#include "varo_actions/params.hpp"

namespace varo_actions::resource {

// Builds the action from the parameters the user supplied.
using ParamBuilder = std::function<ActionResult<EncodedAction>(const params::ActionArgs&)>;

// A text parameter a builder reads: the name it reads it under, and how a prompt presents it.
struct ParameterSpec {
  std::string name;
  std::string label;
  std::string placeholder;
  bool operator==(const ParameterSpec&) const = default;
};

// One action a resource offers: a fixed, pre-encoded action or a builder taking parameters.
class ActionSpec {
 public:
  ActionSpec(std::string id, std::string label, EncodedAction action, OperationType type);
  ActionSpec(std::string id, std::string label, ParamBuilder builder, OperationType type);

  // Marks the action as destroying data; the host asks for confirmation before running it.
  ActionSpec& destructive() {
    destructive_ = true;
    return *this;
  }

  ActionSpec& with_description(std::string description) {
    description_ = std::move(description);
    return *this;
  }
  ActionSpec& with_parameter(ParameterSpec parameter) {
    parameters_.push_back(std::move(parameter));
    return *this;
  }

  const std::string& id() const { return id_; }
  const std::string& label() const { return label_; }
  const std::string& description() const { return description_; }
  const std::vector<ParameterSpec>& parameters() const { return parameters_; }
  OperationType operation_type() const { return operation_type_; }
  bool is_destructive() const { return destructive_; }
  bool takes_parameters() const { return std::holds_alternative<ParamBuilder>(action_); }

  // The action to dispatch, stamped with the declared operation type.
  ActionResult<EncodedAction> build(const params::ActionArgs& args = {}) const;

 private:
  std::string id_;
  std::string label_;
  std::string description_;
  std::vector<ParameterSpec> parameters_;
  std::variant<EncodedAction, ParamBuilder> action_;
  OperationType operation_type_;
  bool destructive_ = false;
};

// A node of the tree of things an application exposes to the action framework.
class Resource {
 public:
  Resource(std::string id, std::string label) : id_(std::move(id)), label_(std::move(label)) {}
  // `kind` names what sort of thing the resource is ("app.file"), for hosts that group or filter.
  Resource(std::string id, std::string kind, std::string label)
      : id_(std::move(id)), kind_(std::move(kind)), label_(std::move(label)) {}

  Resource& with_action(ActionSpec spec) {
    actions_.push_back(std::move(spec));
    return *this;
  }
  Resource& with_child(Resource child) {
    children_.push_back(std::move(child));
    return *this;
  }

  const std::string& id() const { return id_; }
  const std::string& kind() const { return kind_; }
  const std::string& label() const { return label_; }
  const std::vector<ActionSpec>& actions() const { return actions_; }
  const std::vector<Resource>& children() const { return children_; }

  // The action with identifier `id` anywhere in the tree, depth first.
  const ActionSpec* find_action(std::string_view id) const;

 private:
  std::string id_;
  std::string kind_;
  std::string label_;
  std::vector<ActionSpec> actions_;
  std::vector<Resource> children_;
};

// Passes a built action on with its declared operation type, or the builder's error unchanged.
// An undeclared type (0) is refused: no handler could accept the action.
ActionResult<EncodedAction> enforce_operation_type(ActionResult<EncodedAction> built,
                                                   OperationType declared);

}  // namespace varo_actions::resource

#pragma once
// The gate in front of the built-in "plugin:" commands. It holds the
// manifests and the compiled grants; nothing changes them after start-up.
#include <optional>
#include <string>
#include <string_view>

#include "config/command_grants.h"
#include "config/permission_manifest.h"

namespace tessaline {

struct AclDecision {
    bool allowed = false;
    // When allowed: the global scope of the command's namespace, or null when
    // the namespace has none.
    const ResolvedScope* scope = nullptr;
    // When refused: "Command {name} not allowed by ACL".
    std::string refusal;
};

class PermissionChecker {
public:
    PermissionChecker(PermissionManifests manifests, CommandGrants grants);

    // A call is allowed when a grant under its name matches the calling
    // window's label and origin and no denial does. Grants are for the
    // program's own (local) page; one that names a remote origin cannot be
    // verified from a bare flag and is never taken. Names without the
    // "plugin:" prefix are not gated unless the grants say so.
    AclDecision check(std::string_view name, std::string_view window_label, bool local_origin) const;

    // The same check in the form the IPC router takes: nothing, or the refusal.
    std::optional<std::string> refusal(std::string_view name, std::string_view window_label, bool local_origin) const;

    const PermissionManifests& manifests() const { return manifests_; }
    const CommandGrants& grants() const { return grants_; }

private:
    const ResolvedScope* scope_for(std::string_view name) const;

    PermissionManifests manifests_;
    CommandGrants grants_;
};

}  // namespace tessaline

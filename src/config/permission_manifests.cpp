/*
 * Both adders use insert_or_assign, so a plugin manifest would replace a same-named core one.
 */
#include "config/permission_manifest.h"

namespace tessaline {

PermissionManifests make_permission_manifests() {
    PermissionManifests manifests;
    add_core_manifests(manifests);
    add_plugin_manifests(manifests);
    return manifests;
}

}  // namespace tessaline

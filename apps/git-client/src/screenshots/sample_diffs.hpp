/*
 * Holds patch texts in git's unified diff format for the working-tree changes of a demonstration
 * repository, one constant per file. Together they cover modified files, new files, a rename with
 * a similarity index, a deleted file and a dependency manifest. Each raw string starts directly at
 * its diff --git line and ends with a newline, and every hunk header's line counts match its body.
 */
#pragma once

// Patch texts of the demonstration repository's working-tree changes.
namespace git_client::sample_diffs {

// A modified file with two hunks: the first drops 2 lines and adds 4, so 9 old lines become 11,
// and that net gain of 2 moves the second hunk's start from 48 to 50, where 6 context lines plus 6
// additions make 12.
inline constexpr const char* scene_rs = R"(diff --git a/src/render/scene.rs b/src/render/scene.rs
index 4f1c2a9..b83e0d7 100644
--- a/src/render/scene.rs
+++ b/src/render/scene.rs
@@ -12,9 +12,11 @@ impl Scene {
     pub fn clear(&mut self) {
         self.layers.clear();
-        self.dirty = false;
+        self.encoded.reset();
+        self.invalidate();
     }
 
-    pub fn push_layer(&mut self, layer: Layer) {
+    pub fn push_layer(&mut self, layer: Layer, blend: BlendMode) {
+        let layer = layer.with_blend(blend);
         self.layers.push(layer);
         self.dirty = true;
     }
@@ -48,6 +50,12 @@ impl Scene {
         for layer in &self.layers {
             encoder.encode(layer);
         }
+        if let Some(blur) = self.pending_blur.take() {
+            // Flush the blur pass before presenting so it samples the finished layers.
+            encoder.flush_pass(blur.pass());
+            self.stats.blur_passes += 1;
+        }
+        self.dirty = false;
         encoder.finish()
     }
 }
)";

// A new file: the old side is /dev/null, and the hunk header's range of 0,0 to 1,20 covers its
// twenty added lines.
inline constexpr const char* pipeline_rs = R"(diff --git a/src/render/pipeline.rs b/src/render/pipeline.rs
new file mode 100644
index 0000000..7a3e91c
--- /dev/null
+++ b/src/render/pipeline.rs
@@ -0,0 +1,20 @@
+use std::collections::HashMap;
+
+use crate::gpu::Device;
+
+/// A render pipeline with a cache of bind groups keyed by material.
+pub struct Pipeline {
+    layout: PipelineLayout,
+    bind_groups: HashMap<MaterialId, BindGroup>,
+}
+
+impl Pipeline {
+    pub fn new(device: &Device, layout: PipelineLayout) -> Self {
+        Self { layout, bind_groups: HashMap::new() }
+    }
+
+    pub fn bind_group(&mut self, device: &Device, material: &Material) -> &BindGroup {
+        let layout = &self.layout;
+        self.bind_groups.entry(material.id()).or_insert_with(|| device.create_bind_group(layout, material))
+    }
+}
)";

// A rename: the a/ and b/ paths differ, the similarity and rename lines come before the index
// line, and the single hunk keeps 6 lines on each side.
inline constexpr const char* device_rs = R"(diff --git a/src/gpu/adapter.rs b/src/gpu/device.rs
similarity index 92%
rename from src/gpu/adapter.rs
rename to src/gpu/device.rs
index 1d2e3f4..5a6b7c8 100644
--- a/src/gpu/adapter.rs
+++ b/src/gpu/device.rs
@@ -1,6 +1,6 @@
-//! Adapter selection and queue set-up.
+//! Device creation and queue set-up.
 
 use crate::gpu::Instance;
 
-pub struct Adapter {
+pub struct Device {
     queue: Queue,
)";

// A modified file whose one hunk replaces 3 lines with 4, so 10 old lines become 11.
inline constexpr const char* app_rs = R"(diff --git a/src/app.rs b/src/app.rs
index 8c9d0e1..f2a3b4c 100644
--- a/src/app.rs
+++ b/src/app.rs
@@ -30,10 +30,11 @@ impl App {
     pub fn redraw(&mut self) {
-        let frame = self.surface.next_frame();
+        let Some(frame) = self.surface.next_frame() else { return };
+        self.scene.set_theme(self.theme());
         self.scene.render(&frame);
         frame.present();
     }
 
-    pub fn theme(&self) -> Theme {
-        self.theme.clone()
+    pub fn theme(&self) -> &Theme {
+        &self.theme
     }
 }
)";

// A manifest change: one dependency line is replaced and one added, so 7 lines become 8.
inline constexpr const char* cargo_toml = R"(diff --git a/Cargo.toml b/Cargo.toml
index 3b4c5d6..7e8f9a0 100644
--- a/Cargo.toml
+++ b/Cargo.toml
@@ -8,7 +8,8 @@
 [dependencies]
 bytemuck = "1.14"
-quill = "0.8"
+quill = "0.9"
+smallvec = "1.11"
 log = "0.4"
 pollster = "0.3"
 raw-window-handle = "0.6"
 wgpu = "0.19"
)";

// A deleted file: the new side is /dev/null and all 8 lines are removed.
inline constexpr const char* blit_rs = R"(diff --git a/src/legacy/blit.rs b/src/legacy/blit.rs
deleted file mode 100644
index 9e8d7c6..0000000
--- a/src/legacy/blit.rs
+++ /dev/null
@@ -1,8 +0,0 @@
-/// Copies a texture region with the legacy blit path.
-pub fn blit(encoder: &mut Encoder, src: &Texture, dst: &Texture) {
-    let size = src.size();
-    encoder.copy_texture_to_texture(src.as_copy(), dst.as_copy(), size);
-    if src.format() != dst.format() {
-        log::warn!("blit between formats {:?} and {:?}", src.format(), dst.format());
-    }
-}
)";

// A new documentation file of 12 lines.
inline constexpr const char* rendering_md = R"(diff --git a/docs/rendering.md b/docs/rendering.md
new file mode 100644
index 0000000..4d5e6f7
--- /dev/null
+++ b/docs/rendering.md
@@ -0,0 +1,12 @@
+# Rendering
+
+Each frame is encoded into a scene and submitted in passes.
+
+## Passes
+
+- **Geometry**: layers are encoded in order.
+- **Blur**: a compute pass blurs marked layers.
+- **Composite**: the result is blended onto the surface.
+
+Bind groups are cached per material, so a frame that
+changes no material creates none.
)";

// A new shader file of 10 lines.
inline constexpr const char* blur_wgsl = R"(diff --git a/src/render/shaders/blur.wgsl b/src/render/shaders/blur.wgsl
new file mode 100644
index 0000000..2c3d4e5
--- /dev/null
+++ b/src/render/shaders/blur.wgsl
@@ -0,0 +1,10 @@
+@group(0) @binding(0) var src: texture_2d<f32>;
+@group(0) @binding(1) var dst: texture_storage_2d<rgba8unorm, write>;
+
+@compute @workgroup_size(8, 8)
+fn main(@builtin(global_invocation_id) id: vec3<u32>) {
+    let size = textureDimensions(src);
+    if (id.x >= size.x || id.y >= size.y) { return; }
+    let color = textureLoad(src, vec2<i32>(id.xy), 0);
+    textureStore(dst, vec2<i32>(id.xy), color);
+}
)";

}  // namespace git_client::sample_diffs

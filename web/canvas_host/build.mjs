// Builds the page into the folder given as the only argument:
//   host.html   the page template (the app fills in the scene and this folder's URL)
//   host.js     the editor and the page's own code, one classic script
//   host.css    the editor's styles
//   fonts/      the editor's fonts (window.EXCALIDRAW_ASSET_PATH points here)
// The page loads nothing from the network: everything lives in this folder.
import { build } from "esbuild";
import { cp, mkdir, readFile, rm } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const outDir = path.resolve(process.argv[2] || path.join(here, "dist"));

// The editor gives each font face two addresses: the asset path (this
// folder) and, after it, a public CDN. The page's content policy refuses the
// CDN, but the browser still checks every face's addresses when the faces
// are made and logs a refusal for each. The fonts ship in this folder, so
// the second address is dropped: a face has the asset path only.
const fontsFromThisFolderOnly = {
  name: "fonts-from-this-folder-only",
  setup(builder) {
    let patched = 0;
    builder.onLoad({ filter: /[\\/]@excalidraw[\\/]excalidraw[\\/]dist[\\/]prod[\\/].*\.js$/ }, async (args) => {
      const source = await readFile(args.path, "utf8");
      const fallback = /(\w+)\.push\(new URL\((\w+),(\w+)\.ASSETS_FALLBACK_URL\)\)/g;
      const contents = source.replace(fallback, () => {
        patched += 1;
        return "void 0";
      });
      return { contents, loader: "js" };
    });
    builder.onEnd((result) => {
      if (result.errors.length === 0 && patched !== 1) {
        throw new Error(`expected one font fallback address in @excalidraw/excalidraw, found ${patched}`);
      }
    });
  },
};

await rm(outDir, { recursive: true, force: true });
await mkdir(outDir, { recursive: true });
await build({
  absWorkingDir: here,
  entryPoints: [path.join(here, "src/main.jsx")],
  bundle: true,
  format: "iife",
  // The Chromium of Qt WebEngine 6.4.
  target: ["chrome102"],
  minify: true,
  jsx: "automatic",
  conditions: ["production"],
  define: { "process.env.NODE_ENV": '"production"' },
  loader: { ".woff2": "file", ".svg": "dataurl", ".png": "dataurl" },
  legalComments: "linked",
  plugins: [fontsFromThisFolderOnly],
  outfile: path.join(outDir, "host.js"),
  logLevel: "error",
});
await cp(path.join(here, "src/host.html"), path.join(outDir, "host.html"));
await cp(path.join(here, "node_modules/@excalidraw/excalidraw/dist/prod/fonts"), path.join(outDir, "fonts"), {
  recursive: true,
});

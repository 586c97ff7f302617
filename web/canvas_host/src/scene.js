// The scene as the app stores it and as the editor holds it.

export const INITIAL_SCENE_TOKEN = "__OMBRIX_INITIAL_SCENE_BASE64_VALUE__";

export function isObject(value) {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

// Base64 of the UTF-8 bytes of the scene's JSON text; null when the page
// carries no scene (the token was not replaced) or it is not an object.
export function decodeSceneBase64(text) {
  if (typeof text !== "string" || text === "" || text === INITIAL_SCENE_TOKEN) return null;
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  const scene = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
  return isObject(scene) ? scene : null;
}

// What decides whether the scene really changed: every element's identity,
// version and deletion, the background, the grid and the ids of the
// embedded files. Selection, scrolling and zoom are not part of it.
export function sceneVersion(elements, appState, files) {
  const parts = [];
  for (const element of elements) {
    parts.push(element.id, element.version, element.versionNonce, element.isDeleted === true ? 1 : 0);
  }
  parts.push("|", appState.viewBackgroundColor, appState.gridModeEnabled ? 1 : 0, appState.gridSize, appState.gridStep);
  parts.push("|", ...Object.keys(files || {}).sort());
  return parts.join(",");
}

// The editor's app state for a stored scene: its background and grid.
export function editorAppState(scene) {
  const stored = isObject(scene.appState) ? scene.appState : {};
  const out = {};
  if (typeof stored.viewBackgroundColor === "string") out.viewBackgroundColor = stored.viewBackgroundColor;
  const gridSize = typeof stored.gridSize === "number" && stored.gridSize > 0 ? stored.gridSize : null;
  out.gridModeEnabled = typeof stored.gridModeEnabled === "boolean" ? stored.gridModeEnabled : gridSize !== null;
  if (gridSize !== null) out.gridSize = gridSize;
  if (typeof stored.gridStep === "number" && stored.gridStep > 0) out.gridStep = stored.gridStep;
  return out;
}

export function sceneElements(scene) {
  return Array.isArray(scene.elements) ? scene.elements.filter(isObject) : [];
}

export function sceneFiles(scene) {
  if (!isObject(scene.files)) return [];
  return Object.values(scene.files).filter(
    (file) => isObject(file) && typeof file.id === "string" && typeof file.dataURL === "string",
  );
}

// The scene reported to the app: the stored scene's other keys (and the
// other keys of its app state) kept, the editor's elements (deleted ones
// included), background, grid and files.
export function reportedScene(base, elements, appState, files) {
  const baseAppState = isObject(base.appState) ? base.appState : {};
  return {
    ...base,
    type: "excalidraw",
    elements,
    appState: {
      ...baseAppState,
      viewBackgroundColor: appState.viewBackgroundColor,
      gridSize: appState.gridSize,
      gridStep: appState.gridStep,
      gridModeEnabled: appState.gridModeEnabled,
    },
    files: { ...files },
  };
}

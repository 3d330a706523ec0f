#pragma once

// How the program's browser views are drawn. A window that holds one is composed through OpenGL;
// on a display where no OpenGL context can be made (a remote session, a machine without a graphics
// driver) that composition fails and the toolkit dies on a null pointer as soon as such a window
// is drawn. There the views are drawn in software instead: slower, but they show.
namespace WebViewRendering {

// Probes the display; when it gives no OpenGL context, switches the views to software drawing.
// Call once after the application object is made and before the first browser view exists.
// Returns whether software drawing was chosen.
bool chooseForDisplay();

} // namespace WebViewRendering

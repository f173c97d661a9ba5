#pragma once
// The scroll bars of the image windows (camera image, tool image).
class QScrollBar;

// Sets up a scroll bar of an image window whose content is `content` pixels along the bar
// and whose visible part is `client` pixels: when usable and the content is larger, the bar
// scrolls over the hidden part, one pixel a step and a client a page, at position (clamped);
// otherwise the bar stays in place but cannot be used (range and value 0, disabled).
void SetImageScrollBar(QScrollBar* bar, bool usable, int client, int content, int position);

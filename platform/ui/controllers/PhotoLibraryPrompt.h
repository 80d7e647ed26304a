#pragma once

namespace ui {

// Makes the photo library ask through a system-style alert on the key window:
// "“Keepsake” Would Like to Add to your Photos" with "Don't Allow" and "Allow".
// The application calls it once at start.
void installPhotoLibraryPrompt();

}  // namespace ui

/*
 * savePng writes an image for a person to look at, and the other two helpers check an area of a
 * captured screen, either for any near-white pixel or for a close match with a separately drawn
 * picture of the same size.
 */
#include "support/ScreenPictures.h"

juce::File savePng (const juce::Image& image, const juce::File& folder, const juce::String& name)
{
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    // FileOutputStream writes after whatever an existing file already holds, so an older picture
    // of the same name is removed first.
    file.deleteFile();

    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;

    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        return {};

    return file;
}

bool hasLightPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.9f)
                return true;

    return false;
}

bool showsDrawing (const juce::Image& screen, juce::Rectangle<int> area, const juce::Image& drawn)
{
    // A size mismatch, or an area that reaches past the screen, gives false before either image is
    // read.
    if (drawn.getBounds() != area.withZeroOrigin() || ! screen.getBounds().contains (area))
        return false;

    int differing = 0;

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            if (std::abs (screen.getPixelAt (area.getX() + x, area.getY() + y).getBrightness()
                          - drawn.getPixelAt (x, y).getBrightness()) > 0.1f)
                ++differing;

    // At most one pixel in a hundred may differ by more than 0.1 in brightness: for a 50 by 40
    // area that is 20 of its 2000 pixels.
    return differing * 100 <= area.getWidth() * area.getHeight();
}

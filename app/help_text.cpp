/*
 * Builds the Help and About box texts as lines ending in CRLF. Help puts a line naming the user
 * guide before a fixed block of definitions, usage steps and tips. About joins the program name,
 * the version from base/version.h and a credit line naming the guide.
 */
#include "app/help_text.h"

#include "base/version.h"

namespace karovel::app {

// Lines 2 to the end of the Help text.
const char* const HelpTextBelowGuide =
    "\r\n"
    "\r\n"
    "Definitions:\r\n"
    "Image: uncalibrated bitmap image (jpeg, gif, bmp)\r\n"
    "Map: The Image(s) and calibration info\r\n"
    "     The map contains calib. data and link to the image(s)\r\n"
    "\r\n"
    "Usage:\r\n"
    "a) Import image(s)\r\n"
    "b) Create calibration points (2-5) for each image\r\n"
    "use more points and larger distance between points for accuracy\r\n"
    "c) Click \"calibrate\"\r\n"
    "When map is calibrated the \"Y\" appears in the grid\r\n"
    "The calibrated map can be saved/loaded via \"File-Map\" menu\r\n"
    "When all images are calibrated, click \"Create RMP\" menu\r\n"
    "\r\n"
    "Misc.:\r\n"
    "To change name in the grid (map) dbl click the cell in the grid \r\n"
    "To move image use scrollbars or hold left button and move the mouse\r\n"
    "To insert calibration point dbl click on the image\r\n"
    "To remove calibration point uncheck checkbox\r\n"
    "To see how all maps are located relative to each other click \"Overview Maps\"\r\n";

// The guide line's own CRLF and the two that open HelpTextBelowGuide leave two empty lines before
// "Definitions:".
std::string HelpText(const std::string& userGuide) {
  return "For more help, read the user guide that comes with the program: " + userGuide + "\r\n" +
         HelpTextBelowGuide;
}

std::string AboutText(const std::string& userGuide) {
  // KAROVEL_VERSION is joined to the literals around it at compile time, so it must expand to a
  // string literal; the operator+ calls then append userGuide and three CRLFs.
  return "Karovel \r\n"
         "version " KAROVEL_VERSION
         "\r\n"
         "\r\n"
         "Made by the Karovel developers; the user guide is " +
         userGuide + "\r\n\r\n\r\n";
}

}  // namespace karovel::app

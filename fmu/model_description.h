// The modelDescription.xml of each FMU, written from the variable table.
#pragma once

#include <string>

namespace swingref::fmu {

// generationTool: the name and version of the program that writes the FMU.
std::string modelDescriptionFmi3(const std::string& generationTool);
std::string modelDescriptionFmi2(const std::string& generationTool);

}  // namespace swingref::fmu

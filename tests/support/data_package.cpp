/*
 * Opens a pak in the object's own directory and publishes it through main_PakHandler until
 * destruction, so tests can add files for code that reads through that handler.
 */
#include "support/data_package.h"

#include "shell/main_package.h"

DataPackage::DataPackage()
{
    m_pak.Init((m_dir / "Main.dta").c_str(), 1, 0, 4096);
    main_PakHandler = &m_pak;
}

DataPackage::~DataPackage() { main_PakHandler = nullptr; }

bool DataPackage::add(const std::string& name, const std::vector<uint8_t>& bytes)
{
    return m_pak.SaveFile(name.c_str(), bytes.data(), uint32_t(bytes.size()), 0) == FILE_OK;
}

bool DataPackage::add(const std::string& name, const std::string& text)
{
    return add(name, std::vector<uint8_t>(text.begin(), text.end()));
}

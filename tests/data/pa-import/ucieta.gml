<?xml version="1.0" encoding="UTF-8"?>
<wfs:FeatureCollection>
  <ms:punkt>
    <ms:miejscowosc>Kutno</ms:miejscowosc>
    <ms:ulica>ul. Henryka Sienkiewicza</ms:ulica>
    <ms:numer>3A</ms:numer>
    <ms:teryt>100201</ms:teryt>
    <ms:simc>0976712</ms:simc>
    <ms:ulic>20001</ms:ulic>
  </ms:punkt>
  <ms:punkt>
    <ms:miejscowosc>Wola Kutnowska</ms:miejscowosc>
    <ms:ulica></ms:ulica>
    <ms:numer>12</ms:numer>
    <ms:teryt>100202</ms:teryt>
    <ms:simc>0976800</ms:simc>
    <ms:ulic></ms:ulic>
  </ms:punkt>
  <ms:punkt>
    <ms:miejscowosc>Kutno</ms:miejscowosc>
    <ms:ulica>ul. Nieznana</ms:ulica>
    <ms:numer>99</ms:numer>
